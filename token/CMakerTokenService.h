// The key maker's token service library, as the tool has always used it.
#pragma once

#include "token/ITokenService.h"

class CMakerTokenService final : public ITokenService {
public:
    uint32_t ContextInit() override;
    uint32_t GetSlotList(uint32_t mode, uint64_t* slots, uint64_t* count) override;
    uint32_t GetTokenInfo(uint32_t slotID, _S_DEV_CONFIG* info) override;
    uint32_t WaitEvent(_S_EVENT_INFO* event) override;
    uint32_t AppendEvent(const _S_EVENT_INFO* event) override;
    uint32_t CleanCache(uint32_t slotID, uint32_t what) override;
    uint32_t ManTokenParam(uint32_t slotID, uint32_t paramID, void* data) override;
    uint32_t Login(uint32_t slotID, const uint8_t* pin, uint32_t pinLen) override;
    uint32_t SetPIN(uint32_t slotID, const uint8_t* oldPin, uint32_t oldLen, const uint8_t* newPin,
                    uint32_t newLen) override;
    uint32_t Reinitialise() override;
    bool Supports(Feature feature) const override;
    bool IsStandard() const override;
    std::string Name() const override;
    std::string ModulePath() const override;
    std::string ModuleMaker() override;
};
