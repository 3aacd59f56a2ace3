// The browser commands as the program runs them: through the module that holds them and NSS,
// opened only when one of them runs, so the window's process never loads NSS.
#pragma once

#include <cstdio>

#include "app/CommandLine.h"
#include "host/NssModuleDatabase.h"

class ITokenService;

class BrowserSetupModule {
public:
    // action is one of the browser actions; returns the exit status, a failure when the
    // module cannot be opened.
    static int run(CommandLine::Action action, bool json, std::FILE* out);
    // The module of the service, under the name the browsers list it by.
    static NssModuleDatabase::Module moduleOf(const ITokenService& service);
};
