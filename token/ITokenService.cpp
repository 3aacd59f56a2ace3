#include "token/ITokenService.h"

#include "token/CMakerTokenService.h"

namespace {

// Never destroyed: the device watcher thread still waits in the service while the process
// ends.
std::unique_ptr<ITokenService>& Slot() {
    static auto* service =
        new std::unique_ptr<ITokenService>(std::make_unique<CMakerTokenService>());
    return *service;
}

}  // namespace

ITokenService& ITokenService::Current() {
    return *Slot();
}

void ITokenService::Use(std::unique_ptr<ITokenService> service) {
    Slot() = std::move(service);
}
