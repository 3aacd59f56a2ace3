// Library, slot, token and mechanism information. There is one slot per plugged key, with
// the store's slot id, so the module and the token service number slots alike.
#pragma once

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"

namespace ukeysim::p11 {

class P11SlotCalls {
public:
    explicit P11SlotCalls(P11Module& module) : m_module(module) {}

    static CK_RV getInfo(CK_INFO_PTR info);
    CK_RV getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slots, CK_ULONG_PTR slotCount);
    CK_RV getSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO_PTR info);
    CK_RV getTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO_PTR info);
    CK_RV getMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE_PTR mechanisms,
                           CK_ULONG_PTR mechanismCount);
    CK_RV getMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info);

private:
    // The stamp of the key in the slot; throws CKR_SLOT_ID_INVALID.
    PlugStamp requireSlot(CK_SLOT_ID slotId) const;

    P11Module& m_module;
};

}  // namespace ukeysim::p11
