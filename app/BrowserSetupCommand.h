// The browser set-up run from the command line, without a window: adds the token service's
// module to the user's browsers, removes it, or checks them, and says per database what it
// found or changed, as text or as one JSON object per line. The exit status tells scripts
// whether it worked. Built into the browser commands' module (BrowserSetupEntry.h), which only
// those commands open.
#pragma once

#include <cstdio>
#include <vector>

#include "host/BrowserSetup.h"

class BrowserSetupCommand {
public:
    static constexpr int kFailed = 1;

    // Sets up the browsers for module; returns the exit status.
    static int run(BrowserSetup::Action action, const NssModuleDatabase::Module& module, bool json,
                   std::FILE* out);
    // 0 when the action did what was asked of it.
    static int status(BrowserSetup::Action action,
                      const std::vector<BrowserSetup::Result>& results);

private:
    static void writeText(std::FILE* out, const BrowserSetup& setup, BrowserSetup::Action action,
                          const std::vector<BrowserSetup::Result>& results);
    static void writeJson(std::FILE* out, const std::vector<BrowserSetup::Result>& results);
};
