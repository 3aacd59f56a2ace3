// The one entry point of the browser commands' module (BrowserSetupCommand and NSS): a C
// function, so the program that opens the module finds it by name.
#pragma once

#include <cstdio>

inline constexpr const char* kBrowserSetupEntryName = "ukeytool_browser_setup";

// action is a BrowserSetup::Action; returns the command's exit status.
extern "C" __attribute__((visibility("default"))) int ukeytool_browser_setup(
    int action, const char* moduleName, const char* moduleLibrary, int json, std::FILE* out);
