// The browser set-up run from the command line, without a window: adds the token service's
// module to the user's browsers, removes it, or checks them, and says per database what it
// found or changed, as text or as one JSON object per line. The exit status tells scripts
// whether it worked.
#pragma once

#include <cstdio>
#include <vector>

#include "app/CommandLine.h"
#include "host/BrowserSetup.h"

class ITokenService;

class BrowserSetupCommand {
public:
    static constexpr int kFailed = 1;

    // action is one of the browser actions; returns the exit status.
    static int run(CommandLine::Action action, bool json, std::FILE* out);
    // The module of the service, under the name the browsers list it by.
    static NssModuleDatabase::Module moduleOf(const ITokenService& service);
    // 0 when the action did what was asked of it.
    static int status(BrowserSetup::Action action,
                      const std::vector<BrowserSetup::Result>& results);

private:
    static void writeText(std::FILE* out, const BrowserSetup& setup, BrowserSetup::Action action,
                          const std::vector<BrowserSetup::Result>& results);
    static void writeJson(std::FILE* out, const std::vector<BrowserSetup::Result>& results);
};
