/*
 * Puts the wrapper between the token service and OpenSC's module: its settings go in through the
 * environment before the service is created, and its findings come back from the loaded library or
 * from the file of call counts.
 */
#include "OpenScThroughWrapper.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "VirtualCard.h"
#include "token/CStandardTokenService.h"

void OpenScThroughWrapper::use() {
    // Once per process: the window's device watcher keeps waiting in the first service.
    static const bool used = [] {
        setenv("UKEY_P11WRAP_MODULE", OPENSC_MODULE_PATH, 1);
        setenv("UKEY_P11WRAP_COUNTS", VirtualCard::shared().file("calls").c_str(), 1);
        ITokenService::Use(std::make_unique<CStandardTokenService>(P11WRAP_MODULE_PATH));
        return true;
    }();
    (void)used;
}

unsigned long OpenScThroughWrapper::refusals() {
    // RTLD_NOLOAD finds the wrapper only if it is already loaded; dlclose drops the reference this
    // takes.
    void* wrapper = dlopen(P11WRAP_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (wrapper == nullptr) {
        return 0;
    }
    auto count = reinterpret_cast<unsigned long (*)()>(dlsym(wrapper, "UKeyP11Wrap_Refusals"));
    const unsigned long refused = count != nullptr ? count() : 0;
    dlclose(wrapper);
    return refused;
}

bool OpenScThroughWrapper::finalised() {
    return std::filesystem::exists(VirtualCard::shared().file("calls"));
}
