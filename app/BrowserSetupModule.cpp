#include "app/BrowserSetupModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "BuildConfig.h"
#include "app/BrowserSetupCommand.h"
#include "app/BrowserSetupEntry.h"
#include "token/ITokenService.h"

namespace {

BrowserSetup::Action setupActionOf(CommandLine::Action action) {
    switch (action) {
        case CommandLine::Action::RemoveBrowsers:
            return BrowserSetup::Action::Remove;
        case CommandLine::Action::CheckBrowsers:
            return BrowserSetup::Action::Check;
        default:
            return BrowserSetup::Action::Add;
    }
}

}  // namespace

int BrowserSetupModule::run(CommandLine::Action action, bool json, std::FILE* out) {
    // The path is a build setting ("$ORIGIN" is the program's folder). The module stays
    // loaded until the process ends, as NSS keeps the token modules it loads.
    void* library = ::dlopen(buildconfig::kBrowserSetupModulePath, RTLD_NOW | RTLD_LOCAL);
    const auto entry = library == nullptr ? nullptr
                                          : reinterpret_cast<decltype(&ukeytool_browser_setup)>(
                                                ::dlsym(library, kBrowserSetupEntryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "UKeyTool: cannot load the browser set-up: %s\n", ::dlerror());
        return BrowserSetupCommand::kFailed;
    }
    const NssModuleDatabase::Module module = moduleOf(ITokenService::Current());
    return entry(static_cast<int>(setupActionOf(action)), module.name.c_str(),
                 module.library.c_str(), json ? 1 : 0, out);
}

NssModuleDatabase::Module BrowserSetupModule::moduleOf(const ITokenService& service) {
    const std::string library = service.ModulePath();
    if (!service.IsStandard()) {
        return {"UKey", library};
    }
    return {"UKey Tool: " + std::filesystem::path(library).filename().string(), library};
}
