#include "app/BrowserSetupEntry.h"

#include "app/BrowserSetupCommand.h"

int ukeytool_browser_setup(int action, const char* moduleName, const char* moduleLibrary, int json,
                           std::FILE* out) {
    return BrowserSetupCommand::run(static_cast<BrowserSetup::Action>(action),
                                    {moduleName, moduleLibrary}, json != 0, out);
}
