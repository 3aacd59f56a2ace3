// "A token service": what the key model and the window ask of the service that lists the
// keys, reads their information, reports plug and pull, reads and writes key parameters and
// takes the PIN. One service is in use per process, chosen before the window starts; by
// default the key maker's library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "contract/TokenService.h"

class ITokenService {
public:
    // What a service may not be able to do on its keys. UserSetsFirstPin: a key without a
    // PIN takes its first one from the user; otherwise only its officer sets it.
    // AnnouncesNewTokens: a token added without a plug (one a software module makes) is
    // seen without a Refresh.
    enum class Feature {
        ChangeLabel,
        QuickLogin,
        PinTriesCount,
        UserSetsFirstPin,
        AnnouncesNewTokens
    };

    // Tries of _TOKEN_PINATTR::bRemainTries from a service without PinTriesCount: besides 0
    // (blocked) and 1 (last try), few left, or not reported.
    static constexpr uint8_t kTriesFew = 0xFE;
    static constexpr uint8_t kTriesUnknown = 0xFF;
    // Memory sizes of _TOKEN_P11INTO that the token does not report.
    static constexpr uint32_t kMemoryNotReported = 0xFFFFFFFF;
    // Wrong PIN from such a service, with the tries left not reported, or few.
    static constexpr uint32_t kErrPinWrong = 0xE0E06400;
    static constexpr uint32_t kErrPinWrongFew = 0xE0E06401;

    virtual ~ITokenService() = default;

    virtual uint32_t ContextInit() = 0;
    // mode as the maker's library takes it; count in: capacity, out: slots found.
    virtual uint32_t GetSlotList(uint32_t mode, uint64_t* slots, uint64_t* count) = 0;
    virtual uint32_t GetTokenInfo(uint32_t slotID, _S_DEV_CONFIG* info) = 0;
    // Blocks until an event; non-zero when the service cannot watch (tried again later).
    virtual uint32_t WaitEvent(_S_EVENT_INFO* event) = 0;
    virtual uint32_t AppendEvent(const _S_EVENT_INFO* event) = 0;
    virtual uint32_t CleanCache(uint32_t slotID, uint32_t what) = 0;
    virtual uint32_t ManTokenParam(uint32_t slotID, uint32_t paramID, void* data) = 0;
    virtual uint32_t Login(uint32_t slotID, const uint8_t* pin, uint32_t pinLen) = 0;
    // oldPin is empty when the key has no PIN yet.
    virtual uint32_t SetPIN(uint32_t slotID, const uint8_t* oldPin, uint32_t oldLen,
                            const uint8_t* newPin, uint32_t newLen) = 0;
    // Reads the keys anew from the start, for a module that shows only the tokens present
    // when it was initialised; the caller makes sure no other key work runs meanwhile.
    virtual uint32_t Reinitialise() = 0;
    virtual bool Supports(Feature feature) const = 0;
    // A service over a standard PKCS#11 module rather than the maker's library.
    virtual bool IsStandard() const = 0;
    // The module's slots when the last slot list found no key: all of them, and those with
    // a token (a card in its reader); what the window says instead of a key.
    struct SlotCounts {
        uint32_t all = 0;
        uint32_t withToken = 0;
    };
    virtual SlotCounts EmptyListSlots() const { return {}; }
    // For the About tab and the diagnostics report.
    virtual std::string Name() const = 0;
    virtual std::string ModulePath() const = 0;
    // Who made the module: its CK_INFO manufacturerID without the padding, bytes as the
    // module gave them; empty for the maker's own service or before ContextInit. A standard
    // module is asked at the first call after that, so that no key list waits for it.
    virtual std::string ModuleMaker() = 0;

    // The service in use; the maker's library until Use is called.
    static ITokenService& Current();
    // Called once at start, before any key is read.
    static void Use(std::unique_ptr<ITokenService> service);
};
