#include "token/CMakerTokenService.h"

#include "BuildConfig.h"

uint32_t CMakerTokenService::ContextInit() {
    return P11_TOKEN_ContextInit();
}

uint32_t CMakerTokenService::GetSlotList(uint32_t mode, uint64_t* slots, uint64_t* count) {
    return P11_TOKEN_GetSlotList(mode, slots, count);
}

uint32_t CMakerTokenService::GetTokenInfo(uint32_t slotID, _S_DEV_CONFIG* info) {
    return P11_TOKEN_GetTokenInfo(slotID, 0, info);
}

// The first two arguments are fixed at 0, so a caller of this interface cannot vary them.
uint32_t CMakerTokenService::WaitEvent(_S_EVENT_INFO* event) {
    return P11_TOKEN_WaitEvent(0, 0, event);
}

uint32_t CMakerTokenService::AppendEvent(const _S_EVENT_INFO* event) {
    return P11_TOKEN_AppendEvent(event);
}

uint32_t CMakerTokenService::CleanCache(uint32_t slotID, uint32_t what) {
    return P11_TOKEN_CleanCache(slotID, what);
}

uint32_t CMakerTokenService::ManTokenParam(uint32_t slotID, uint32_t paramID, void* data) {
    return P11_TOKEN_ManTokenParam(slotID, paramID, data);
}

uint32_t CMakerTokenService::Login(uint32_t slotID, const uint8_t* pin, uint32_t pinLen) {
    return P11_TOKEN_Login(slotID, pin, pinLen);
}

uint32_t CMakerTokenService::SetPIN(uint32_t slotID, const uint8_t* oldPin, uint32_t oldLen,
                                    const uint8_t* newPin, uint32_t newLen) {
    return P11_TOKEN_SetPIN(slotID, oldPin, oldLen, newPin, newLen);
}

// Returns 0 without calling the library, so callers need no special case for this service.
uint32_t CMakerTokenService::Reinitialise() {
    return 0;  // the library follows its keys by itself
}

// The feature is ignored, so a value added to the enumeration later is reported as supported too.
bool CMakerTokenService::Supports(Feature /*feature*/) const {
    return true;
}

bool CMakerTokenService::IsStandard() const {
    return false;
}

std::string CMakerTokenService::Name() const {
    return "maker";
}

std::string CMakerTokenService::ModulePath() const {
    return buildconfig::kP11ModulePath;
}

std::string CMakerTokenService::ModuleMaker() {
    return {};
}
