// A token service over any PKCS#11 module alone: the keys are the module's initialised
// tokens, their information comes from C_GetTokenInfo, plug and pull from
// C_WaitForSlotEvent where the module offers it, else from a bounded poll of the slot list
// and each token's serial number. The module cannot tell how many PIN tries are left, only
// that few are, that one is, or that none is: the record's tries say so with the marks of
// ITokenService, never with a made-up count.
//
// A token that refuses writing sessions is described as write-protected (CKF_WRITE_PROTECTED
// in the record), as one that says so itself.
//
// Slot ids of the module start at 0, which the key model reserves for "no key": the model
// sees every module slot id plus kSlotBase.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/Pkcs11.h"
#include "token/CListedTokenInfo.h"
#include "token/CP11WriteCheck.h"
#include "token/ITokenService.h"

class CStandardTokenService final : public ITokenService {
public:
    static constexpr uint32_t kSlotBase = 1;
    // More slots than any machine has readers for: a module that reports more is not read.
    static constexpr CK_ULONG kMaxSlots = 1024;
    // The slot list's answer then.
    static constexpr uint32_t kErrTooManySlots = 0xE011F101;
    // How often the slot list is read again when the module cannot wait for slot events.
    static constexpr std::chrono::milliseconds kPollInterval{500};

    explicit CStandardTokenService(std::string modulePath);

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
    SlotCounts EmptyListSlots() const override;
    std::string Name() const override;
    std::string ModulePath() const override;
    std::string ModuleMaker() override;

    // The record of a token as the module describes it.
    static void FillRecord(const CK_TOKEN_INFO& info, _S_DEV_CONFIG* record);
    // The token service code of a failed login or PIN change, from the module's result and
    // the token's flags read afterwards.
    static uint32_t PinResult(CK_RV rv, CK_FLAGS flagsAfter);

private:
    using Serial = std::array<uint8_t, 16>;
    using Tokens = std::map<uint32_t, Serial>;

    CK_FUNCTION_LIST_PTR Module();
    // Model slot ids of the initialised tokens, with their serial numbers, and where asked
    // their information.
    uint32_t ReadTokens(Tokens* tokens, CListedTokenInfo::Infos* infos = nullptr);
    // The module's slots with a token, at most kMaxSlots.
    static uint32_t ReadSlotList(CK_FUNCTION_LIST_PTR module, std::vector<CK_SLOT_ID>* slots);
    static constexpr int kSlotListAttempts = 4;
    // Queues removals and arrivals between the known tokens and the module's; the caller
    // holds the signals' lock.
    void NoteChanges();
    // Waits for an appended event, the module's next slot event or the poll interval; the
    // lock is held on entry and return, released while waiting.
    void AwaitChange(std::unique_lock<std::timed_mutex>& lock);
    CK_FLAGS TokenFlags(uint32_t slotID);
    // The tokens of a slot list: read anew, or the first time after ContextInit, the ones
    // it read, whose information then serves the first read of each.
    uint32_t ListedTokens(Tokens* tokens);
    // Notes the slots, with a token and in all, of a slot list that found no key.
    void NoteEmptyList();

    // What the waiting sides share; the module's own waiter holds it too, so it outlives
    // the service should the process end while the module still waits.
    struct Signals {
        std::timed_mutex lock;
        std::condition_variable_any wake;
        std::deque<_S_EVENT_INFO> pending;
        bool bSlotEvent = false;
        bool bBlockingWait = false;
        // The module answered CKR_FUNCTION_NOT_SUPPORTED to a slot wait (SoftHSM2 to the
        // blocking one only); it stays so. Set under the lock, read without it.
        std::atomic<bool> bNoSlotEvents{false};
        // The waiter that speaks for the module now; one of an earlier initialisation ends
        // without a word.
        uint64_t waiter = 0;
    };
    // Starts a waiter when the module can wait for slot events; the caller holds the
    // signals' lock.
    void StartWaiter(CK_FUNCTION_LIST_PTR module);
    // Blocks in C_WaitForSlotEvent, signalling each slot event; ends, and leaves the service
    // to its poll, once the module fails to wait (unless a newer waiter took over).
    static void ModuleWaiter(CK_FUNCTION_LIST_PTR module, std::shared_ptr<Signals> shared,
                             uint64_t waiter);

    const std::string m_modulePath;
    const std::shared_ptr<Signals> m_signals = std::make_shared<Signals>();
    Tokens m_known;                             // under m_signals->lock
    std::atomic<uint64_t> m_emptyListSlots{0};  // SlotCounts: withToken << 32 | slots
    bool m_bKnown = false;
    bool m_bKnownUnlisted = false;  // under m_signals->lock
    // The tokens' information as the start or a slot list read it, until each is read.
    CListedTokenInfo m_listedInfo;
    bool m_bMakerRead = false;  // under m_signals->lock
    std::string m_maker;        // under m_signals->lock
    CP11WriteCheck m_writeCheck;
};
