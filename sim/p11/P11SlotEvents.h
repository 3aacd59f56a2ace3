// C_WaitForSlotEvent: a key plugged into or pulled from a slot, from the module's own stream
// of store events, watched from C_Initialize on. A wait holds no module lock while it blocks;
// C_Finalize ends it with CKR_CRYPTOKI_NOT_INITIALIZED. The slot of an event is named to the
// caller (P11SlotRoster).
#pragma once

#include <filesystem>

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

class P11SlotEvents {
public:
    static CK_RV wait(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) noexcept;
    // Called by C_Initialize: what changes from then on is reported by the first wait. A store
    // that cannot be watched now is tried again by the wait.
    static void startWatching(const std::filesystem::path& storeFolder) noexcept;
    // Wakes every wait that is blocked; called by C_Finalize under the module lock.
    static void endWaits();
};

}  // namespace ukeysim::p11
