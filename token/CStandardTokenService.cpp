#include "token/CStandardTokenService.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "token/CInsideP11Load.h"
#include "token/CP11Inter.h"
#include "token/ExitHold.h"
#include "token/tag_H_DATA.h"

namespace {

// An invalid session handle counts as removal because PKCS#11 closes a token's sessions when it is
// pulled.
bool Removed(CK_RV rv) {
    return rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_DEVICE_REMOVED || rv == CKR_SLOT_ID_INVALID ||
           rv == CKR_TOKEN_NOT_RECOGNIZED || rv == CKR_SESSION_HANDLE_INVALID;
}

// Only borrows the bytes, which must outlive the result; the const is cast away because tag_H_DATA
// holds a plain pointer.
tag_H_DATA DataOf(const uint8_t* bytes, uint32_t length) {
    return tag_H_DATA{const_cast<uint8_t*>(bytes), length};
}

// A blank-padded text field of the module, within its size and without its padding.
std::string PaddedText(const CK_UTF8CHAR* field, size_t size) {
    const auto* text = reinterpret_cast<const char*>(field);
    size_t length = strnlen(text, size);
    while (length > 0 && text[length - 1] == ' ') {
        --length;
    }
    return std::string(text, length);
}

_S_EVENT_INFO Event(uint32_t type, uint32_t slotID) {
    _S_EVENT_INFO event = {};
    event.dwEventType = type;
    event.dwSlotID = slotID;
    return event;
}

}  // namespace

CStandardTokenService::CStandardTokenService(std::string modulePath)
    : m_modulePath(std::move(modulePath)) {
    // The loader needs the base to turn a caller's slot id back into the module's in ModuleSlot.
    s_p11Load.SetSlotBase(kSlotBase);
}

CK_FUNCTION_LIST_PTR CStandardTokenService::Module() {
    return s_p11Load.Init(m_modulePath.c_str());
}

uint32_t CStandardTokenService::ContextInit() {
    // Under the signals' lock, as every call of the slot poll: none enters the module once
    // the process ends.
    std::lock_guard guard(m_signals->lock);
    CK_FUNCTION_LIST_PTR module = Module();
    if (module == nullptr) {
        return TOKEN_ERR_DEVICE;
    }
    if (!m_bKnown) {
        CListedTokenInfo::Infos infos;
        m_bKnown = ReadTokens(&m_known, &infos) == 0;
        // The first key list is this reading: the watcher reports what changes after it.
        m_bKnownUnlisted = m_bKnown;
        if (m_bKnown) {
            m_listedInfo.Keep(std::move(infos));
            // From the process's end on, no slot poll enters the module again: its and
            // OpenSSL's clean-up run then, and a poll inside them freed memory twice.
            ExitHold::Add(std::shared_ptr<std::timed_mutex>(m_signals, &m_signals->lock));
            StartWaiter(module);
        }
    }
    return m_bKnown ? 0u : static_cast<uint32_t>(TOKEN_ERR_DEVICE);
}

void CStandardTokenService::StartWaiter(CK_FUNCTION_LIST_PTR module) {
    CK_SLOT_ID slot = 0;
    const CK_RV rv = module->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr);
    if (rv == CKR_FUNCTION_NOT_SUPPORTED) {
        m_signals->bNoSlotEvents = true;
    }
    if (rv == CKR_OK || rv == CKR_NO_EVENT) {
        // An event the probe took is read as a change, so that none is lost.
        m_signals->bSlotEvent = rv == CKR_OK;
        m_signals->bBlockingWait = true;
        std::thread(&CStandardTokenService::ModuleWaiter, module, m_signals, ++m_signals->waiter)
            .detach();
    }
}

void CStandardTokenService::ModuleWaiter(CK_FUNCTION_LIST_PTR module,
                                         std::shared_ptr<Signals> shared, uint64_t waiter) {
    for (;;) {
        CK_SLOT_ID slot = 0;
        const CK_RV rv = module->C_WaitForSlotEvent(0, &slot, nullptr);
        bool current = false;
        {
            std::lock_guard guard(shared->lock);
            current = shared->waiter == waiter;
            // An event is passed on even by a waiter that a newer one replaced: it may have
            // begun waiting in the new initialisation and taken the event from it.
            shared->bSlotEvent = shared->bSlotEvent || rv == CKR_OK;
            if (current) {
                // A module that cannot wait after all (no reader service, for one) is polled.
                shared->bBlockingWait = rv == CKR_OK;
            }
            if (rv == CKR_FUNCTION_NOT_SUPPORTED) {
                shared->bNoSlotEvents = true;
            }
        }
        shared->wake.notify_all();
        if (rv != CKR_OK || !current) {
            return;
        }
    }
}

uint32_t CStandardTokenService::ReadTokens(Tokens* tokens, CListedTokenInfo::Infos* infos) {
    tokens->clear();
    CK_FUNCTION_LIST_PTR module = Module();
    if (module == nullptr) {
        return TOKEN_ERR_DEVICE;
    }
    std::vector<CK_SLOT_ID> slots;
    if (const uint32_t rv = ReadSlotList(module, &slots)) {
        return rv;
    }
    for (const CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info = {};
        if (slot >= std::numeric_limits<uint32_t>::max() - kSlotBase ||
            module->C_GetTokenInfo(slot, &info) != CKR_OK ||
            (info.flags & CKF_TOKEN_INITIALIZED) == 0) {
            continue;
        }
        Serial serial;
        std::memcpy(serial.data(), info.serialNumber, serial.size());
        const auto slotID = static_cast<uint32_t>(slot + kSlotBase);
        (*tokens)[slotID] = serial;
        if (infos != nullptr) {
            (*infos)[slotID] = info;
        }
    }
    return 0;
}

uint32_t CStandardTokenService::ReadSlotList(CK_FUNCTION_LIST_PTR module,
                                             std::vector<CK_SLOT_ID>* slots) {
    // The list may grow between the two calls: asked again a few times while it does.
    CK_RV rv = CKR_BUFFER_TOO_SMALL;
    for (int attempt = 0; attempt < kSlotListAttempts && rv == CKR_BUFFER_TOO_SMALL; ++attempt) {
        CK_ULONG count = 0;
        rv = module->C_GetSlotList(CK_TRUE, nullptr, &count);
        if (rv != CKR_OK) {
            return static_cast<uint32_t>(rv);
        }
        if (count > kMaxSlots) {
            return kErrTooManySlots;
        }
        slots->assign(count, 0);
        rv = module->C_GetSlotList(CK_TRUE, slots->data(), &count);
        // Never believed past the room it was given.
        slots->resize(std::min<size_t>(count, slots->size()));
    }
    return static_cast<uint32_t>(rv);
}

uint32_t CStandardTokenService::ListedTokens(Tokens* tokens) {
    {
        std::lock_guard guard(m_signals->lock);
        if (std::exchange(m_bKnownUnlisted, false)) {
            *tokens = m_known;
            return 0;
        }
    }
    m_listedInfo.ForgetAll();
    return ReadTokens(tokens);
}

uint32_t CStandardTokenService::GetSlotList(uint32_t /*mode*/, uint64_t* slots, uint64_t* count) {
    Tokens tokens;
    if (const uint32_t rv = ListedTokens(&tokens)) {
        return rv;
    }
    if (tokens.empty()) {
        NoteEmptyList();
    }
    const uint64_t capacity = slots != nullptr ? *count : 0;
    uint64_t index = 0;
    for (const auto& token : tokens) {
        if (index < capacity) {
            slots[index] = token.first;
        }
        ++index;
    }
    *count = tokens.size();
    return 0;
}

void CStandardTokenService::NoteEmptyList() {
    CK_FUNCTION_LIST_PTR module = Module();
    CK_ULONG slots = 0;
    CK_ULONG withToken = 0;
    if (module == nullptr || module->C_GetSlotList(CK_FALSE, nullptr, &slots) != CKR_OK ||
        module->C_GetSlotList(CK_TRUE, nullptr, &withToken) != CKR_OK) {
        slots = withToken = 0;
    }
    const auto bounded = [](CK_ULONG count) {
        return std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max());
    };
    m_emptyListSlots = bounded(withToken) << 32 | bounded(slots);
}

ITokenService::SlotCounts CStandardTokenService::EmptyListSlots() const {
    const uint64_t counts = m_emptyListSlots;
    return {static_cast<uint32_t>(counts), static_cast<uint32_t>(counts >> 32)};
}

uint32_t CStandardTokenService::GetTokenInfo(uint32_t slotID, _S_DEV_CONFIG* record) {
    CK_FUNCTION_LIST_PTR module = Module();
    if (module == nullptr) {
        return TOKEN_ERR_DEVICE;
    }
    if (slotID < kSlotBase) {
        return TOKEN_ERR_REMOVED;
    }
    CK_TOKEN_INFO info = {};
    const CK_RV rv = m_listedInfo.Take(slotID, &info)
                         ? CKR_OK
                         : module->C_GetTokenInfo(s_p11Load.ModuleSlot(slotID), &info);
    if (rv != CKR_OK) {
        return Removed(rv) ? TOKEN_ERR_REMOVED : static_cast<uint32_t>(rv);
    }
    if ((info.flags & CKF_TOKEN_INITIALIZED) == 0) {
        return TOKEN_ERR_REMOVED;
    }
    FillRecord(info, record);
    if (!m_writeCheck.TakesWrites(module, s_p11Load.ModuleSlot(slotID), info)) {
        record->appInfoRW.p11Info.flags |= CKF_WRITE_PROTECTED;
    }
    return 0;
}

// Blocks until there is an event and hands out one per call; the others stay queued for later
// calls.
uint32_t CStandardTokenService::WaitEvent(_S_EVENT_INFO* event) {
    if (ContextInit() != 0) {
        return TOKEN_ERR_DEVICE;
    }
    Signals& shared = *m_signals;
    std::unique_lock lock(shared.lock);
    // A wake-up need not mean a change, for instance when a poll finds the same tokens, so the
    // loop goes on until something is queued. The lock is released only while AwaitChange sleeps;
    // NoteChanges runs with it held.
    while (shared.pending.empty()) {
        AwaitChange(lock);
        NoteChanges();
    }
    *event = shared.pending.front();
    shared.pending.pop_front();
    return 0;
}

void CStandardTokenService::AwaitChange(std::unique_lock<std::timed_mutex>& lock) {
    Signals& shared = *m_signals;
    if (shared.bBlockingWait) {
        shared.wake.wait(lock, [&shared] {
            return !shared.pending.empty() || shared.bSlotEvent || !shared.bBlockingWait;
        });
        if (std::exchange(shared.bSlotEvent, false) || !shared.pending.empty()) {
            return;
        }
        // The module's waiter ended without an event (it cannot wait after all): nothing
        // changed that the slot list's next poll would not see.
    }
    shared.wake.wait_for(lock, kPollInterval, [&shared] { return !shared.pending.empty(); });
}

void CStandardTokenService::NoteChanges() {
    Tokens now;
    if (ReadTokens(&now) != 0) {
        return;
    }
    if (m_bKnownUnlisted) {
        // The start's reading of the tokens no longer describes them.
        m_listedInfo.ForgetAll();
    }
    for (const auto& [slotID, serial] : m_known) {
        const auto found = now.find(slotID);
        if (found == now.end() || found->second != serial) {
            m_listedInfo.Forget(slotID);
            m_signals->pending.push_back(Event(SLOT_DEVICEREMOVE, slotID));
        }
    }
    for (const auto& [slotID, serial] : now) {
        const auto found = m_known.find(slotID);
        if (found == m_known.end() || found->second != serial) {
            m_signals->pending.push_back(Event(SLOT_DEVICEARRIVAL, slotID));
        }
    }
    m_known = std::move(now);
}

uint32_t CStandardTokenService::AppendEvent(const _S_EVENT_INFO* event) {
    {
        std::lock_guard guard(m_signals->lock);
        m_signals->pending.push_back(*event);
    }
    // Notified after the lock is released, so the woken thread can take it at once.
    m_signals->wake.notify_all();
    return 0;
}

uint32_t CStandardTokenService::CleanCache(uint32_t slotID, uint32_t /*what*/) {
    // Only the information a slot list read is kept, until its token is read.
    m_listedInfo.Forget(slotID);
    return 0;
}

uint32_t CStandardTokenService::ManTokenParam(uint32_t slotID, uint32_t paramID, void* data) {
    switch (paramID) {
        // data must have room for the whole userPinAttr; it is left untouched when the token
        // cannot be read.
        case TOKEN_PARAM_PINATTR: {
            _S_DEV_CONFIG record = {};
            const uint32_t rv = GetTokenInfo(slotID, &record);
            if (rv == 0) {
                std::memcpy(data, &record.userPinAttr, sizeof record.userPinAttr);
            }
            return rv;
        }
        case TOKEN_PARAM_MULTICERT_MODE:
            *static_cast<uint32_t*>(data) = 0;  // certificates are deleted one by one
            return 0;
        default:
            return static_cast<uint32_t>(CKR_FUNCTION_NOT_SUPPORTED);
    }
}

// Returns 0 when the flags cannot be read, and PinResult then judges by the return code alone.
CK_FLAGS CStandardTokenService::TokenFlags(uint32_t slotID) {
    CK_FUNCTION_LIST_PTR module = Module();
    CK_TOKEN_INFO info = {};
    return module != nullptr &&
                   module->C_GetTokenInfo(s_p11Load.ModuleSlot(slotID), &info) == CKR_OK
               ? info.flags
               : 0;
}

// flagsAfter must be read after the failed attempt, as that attempt may have changed them. The
// locked flag is tested before CKR_PIN_INCORRECT: a wrong PIN that uses up the last try can return
// that code with the flag already set, and must be reported as blocked.
uint32_t CStandardTokenService::PinResult(CK_RV rv, CK_FLAGS flagsAfter) {
    if (rv == CKR_OK) {
        return 0;
    }
    if (rv == CKR_PIN_LOCKED || (flagsAfter & CKF_USER_PIN_LOCKED) != 0) {
        return TOKEN_ERR_PIN_BLOCKED;
    }
    if (rv == CKR_PIN_INCORRECT) {
        // The final-try flag means exactly one try is left, hence base + 1. The count-low flag
        // gives no number, so it maps to the general kErrPinWrongFew.
        if ((flagsAfter & CKF_USER_PIN_FINAL_TRY) != 0) {
            return TOKEN_ERR_PIN_WRONG_BASE + 1;
        }
        return (flagsAfter & CKF_USER_PIN_COUNT_LOW) != 0 ? kErrPinWrongFew : kErrPinWrong;
    }
    return Removed(rv) ? TOKEN_ERR_REMOVED : TOKEN_ERR_DEVICE;
}

uint32_t CStandardTokenService::Login(uint32_t slotID, const uint8_t* pin, uint32_t pinLen) {
    m_listedInfo.Forget(slotID);
    CP11Inter inter(0);
    if (inter.Init(m_modulePath.c_str()) != 0 || inter.OpenSession(slotID) != 0) {
        return TOKEN_ERR_REMOVED;
    }
    // A login still standing from earlier would accept any PIN.
    (void)inter.Logout();
    const tag_H_DATA data = DataOf(pin, pinLen);
    const uint32_t rv = inter.Login(&data);
    return rv == 0 ? 0 : PinResult(rv, TokenFlags(slotID));
}

uint32_t CStandardTokenService::SetPIN(uint32_t slotID, const uint8_t* oldPin, uint32_t oldLen,
                                       const uint8_t* newPin, uint32_t newLen) {
    // A token without a user PIN gets one only from its officer (UserSetsFirstPin).
    if (oldLen == 0) {
        return TOKEN_ERR_DEVICE;
    }
    m_listedInfo.Forget(slotID);
    CP11Inter inter(0);
    if (inter.Init(m_modulePath.c_str()) != 0 || inter.OpenWriteSession(slotID) != 0) {
        return TOKEN_ERR_REMOVED;
    }
    const tag_H_DATA oldData = DataOf(oldPin, oldLen);
    const tag_H_DATA newData = DataOf(newPin, newLen);
    const uint32_t rv = inter.SetPIN(&oldData, &newData);
    return rv == 0 ? 0 : PinResult(rv, TokenFlags(slotID));
}

uint32_t CStandardTokenService::Reinitialise() {
    CK_FUNCTION_LIST_PTR module = Module();
    if (module == nullptr) {
        return TOKEN_ERR_DEVICE;
    }
    // Sessions and logins end; the key model opens new ones as it needs them. The waiter
    // of the finalised module ends, so a new one follows the new initialisation; before the
    // first ContextInit there is none, and that call starts it. The watcher's poll reads
    // the slots under the same lock: no module has to bear calls while it is finalised
    // (SoftHSM2 crashes).
    std::lock_guard guard(m_signals->lock);
    m_bKnownUnlisted = false;
    m_listedInfo.ForgetAll();
    const CK_RV rv = s_p11Load.Reinitialise();
    if (rv == CKR_OK && m_bKnown) {
        StartWaiter(module);
    }
    return static_cast<uint32_t>(rv);
}

bool CStandardTokenService::Supports(Feature feature) const {
    // A module that knows slot events is taken to announce its new tokens with them, also
    // while it cannot wait (no reader service); one without them may show only the tokens it
    // had at its initialisation (SoftHSM2). Known once its waiter first answered.
    if (feature == Feature::AnnouncesNewTokens) {
        // Asked on the window's thread: never behind the lock, which a slot poll holds
        // while it reads the module.
        return !m_signals->bNoSlotEvents;
    }
    // A standard token changes its label only when erased, has no quick-login setting, tells
    // no count of PIN tries and takes its first user PIN from its officer (C_InitPIN).
    return false;
}

bool CStandardTokenService::IsStandard() const {
    return true;
}

std::string CStandardTokenService::Name() const {
    return "PKCS#11";
}

std::string CStandardTokenService::ModulePath() const {
    return m_modulePath;
}

std::string CStandardTokenService::ModuleMaker() {
    // Under the lock that keeps the module's restart apart.
    std::lock_guard guard(m_signals->lock);
    CK_FUNCTION_LIST_PTR module = m_bKnown && !m_bMakerRead ? Module() : nullptr;
    CK_INFO info = {};
    if (module != nullptr && module->C_GetInfo != nullptr && module->C_GetInfo(&info) == CKR_OK) {
        m_maker = PaddedText(info.manufacturerID, sizeof info.manufacturerID);
        m_bMakerRead = true;
    }
    return m_maker;
}
