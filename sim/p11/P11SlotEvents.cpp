#include "sim/p11/P11SlotEvents.h"

#include <atomic>
#include <filesystem>

#include "sim/p11/P11Guard.h"
#include "sim/p11/P11Module.h"
#include "sim/token/TokenEventStream.h"

namespace ukeysim::p11 {

namespace {

using token::TokenEventStream;

// What C_Finalize appends to wake the waits; no key has slot 0.
constexpr uint32_t kWakeSlot = 0;

// Waits that may block now; counted before they read the module's generation, so that a
// C_Finalize either wakes them or finds them gone.
std::atomic<int> s_waits{0};

class CountedWait {
public:
    CountedWait() { ++s_waits; }
    ~CountedWait() { --s_waits; }
    CountedWait(const CountedWait&) = delete;
    CountedWait& operator=(const CountedWait&) = delete;
};

CK_RV take(TokenEventStream& stream, CK_FLAGS flags, uint64_t generation, CK_SLOT_ID_PTR slot) {
    for (;;) {
        _S_EVENT_INFO event = {};
        TokenEventStream::Take took = TokenEventStream::Take::Taken;
        if ((flags & CKF_DONT_BLOCK) != 0) {
            took = stream.tryTake(event);
        } else if (!stream.wait(event)) {
            took = TokenEventStream::Take::Unwatched;
        }
        if (P11Module::instance().generation() != generation) {
            // The event belongs to the waits of the new initialisation.
            if (took == TokenEventStream::Take::Taken && event.dwSlotID != kWakeSlot) {
                stream.append(event);
            }
            return CKR_CRYPTOKI_NOT_INITIALIZED;
        }
        if (took == TokenEventStream::Take::None) {
            return CKR_NO_EVENT;
        }
        if (took == TokenEventStream::Take::Unwatched) {
            return CKR_DEVICE_ERROR;
        }
        // A wake left by the finalising of an earlier initialisation means nothing now.
        if (event.dwSlotID != kWakeSlot) {
            *slot = event.dwSlotID;
            return CKR_OK;
        }
    }
}

}  // namespace

CK_RV P11SlotEvents::wait(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) noexcept {
    const CountedWait counted;
    uint64_t generation = 0;
    std::filesystem::path folder;
    const CK_RV checked = P11Guard::run([&] {
        if (slot == nullptr || reserved != nullptr) {
            return CKR_ARGUMENTS_BAD;
        }
        generation = P11Module::instance().generation();
        folder = P11Module::instance().store().path();
        return CKR_OK;
    });
    if (checked != CKR_OK) {
        return checked;
    }
    CK_RV rv = CKR_DEVICE_ERROR;
    try {
        TokenEventStream& stream = TokenEventStream::instance();
        rv = stream.watch(folder) ? take(stream, flags, generation, slot) : CKR_DEVICE_ERROR;
    } catch (...) {
        // A refused store, or no memory: the caller may wait again later.
        return CKR_DEVICE_ERROR;
    }
    if (rv == CKR_OK) {
        // A finalising meanwhile has nothing left to name it in.
        P11Guard::run([slot] {
            P11Module::instance().slots().name(*slot);
            return CKR_OK;
        });
    }
    return rv;
}

void P11SlotEvents::startWatching(const std::filesystem::path& storeFolder) noexcept {
    try {
        TokenEventStream::instance().watch(storeFolder);
    } catch (...) {
        // The first wait watches it again and says why it cannot.
    }
}

void P11SlotEvents::endWaits() {
    const int waits = s_waits.load();
    for (int i = 0; i < waits; ++i) {
        _S_EVENT_INFO wake = {};
        wake.dwSlotID = kWakeSlot;
        TokenEventStream::instance().append(wake);
    }
}

}  // namespace ukeysim::p11
