// Fuzz target for the standard token service and the key list over a module whose every
// answer comes from the input (HostileModule): the slot list read twice with other answers,
// each token's information and the full load of its certificates and key pairs, as the
// window's reload does them.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/standard_module/HostileModule.h"
#include "token/CMivraTokenManager.h"
#include "token/CStandardTokenService.h"
#include "token/ITokenService.h"

namespace {

// The service loads the module by path: the same library this program is linked with, so
// that feeding it reaches the module the service calls.
std::string ModulePath() {
    Dl_info info = {};
    dladdr(reinterpret_cast<void*>(&HostileModule_Feed), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

CMivraTokenManager& Manager() {
    static CMivraTokenManager* manager = [] {
        ITokenService::Use(std::make_unique<CStandardTokenService>(ModulePath()));
        return new CMivraTokenManager();
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMivraTokenManager& manager = Manager();
    HostileModule_Feed(data, size);
    ITokenService& service = ITokenService::Current();
    uint64_t slots[10] = {};
    uint64_t count = 10;
    if (service.GetSlotList(0, slots, &count) == 0) {
        for (uint64_t i = 0; i < std::min<uint64_t>(count, 10); ++i) {
            _S_DEV_CONFIG record = {};
            record.dwSize = sizeof record;
            (void)service.GetTokenInfo(static_cast<uint32_t>(slots[i]), &record);
        }
    }
    (void)manager.LoadTokenList_ZEDA();
    (void)manager.LoadTokenListWithSlotID_ZEDA(CStandardTokenService::kSlotBase);
    HostileModule_Feed(nullptr, 0);
    return 0;
}
