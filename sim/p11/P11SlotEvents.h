// C_WaitForSlotEvent: a key plugged into or pulled from a slot, from the module's own stream
// of store events. A wait holds no module lock while it blocks; C_Finalize ends it with
// CKR_CRYPTOKI_NOT_INITIALIZED.
#pragma once

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

class P11SlotEvents {
public:
    static CK_RV wait(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) noexcept;
    // Wakes every wait that is blocked; called by C_Finalize under the module lock.
    static void endWaits();
};

}  // namespace ukeysim::p11
