// The slots the module has named to its caller, by C_GetSlotList or C_WaitForSlotEvent. Each
// stays a valid slot, without a token once its key is pulled, until the next C_GetSlotList
// that asks for the count; a slot holding a plugged key is valid whether named or not.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "contract/Pkcs11.h"
#include "sim/store/PlugStamp.h"

namespace ukeysim::p11 {

class P11SlotRoster {
public:
    // A count query: the slots named from now on are those plugged now.
    void renew(const std::vector<CK_SLOT_ID>& plugged);
    void name(CK_SLOT_ID slotId);
    void clear();

    // The plugging in the slot; nullopt for a named slot without its key. Throws
    // CKR_SLOT_ID_INVALID for any other slot.
    std::optional<PlugStamp> probe(const KeyStore& store, CK_SLOT_ID slotId) const;
    // As probe, and CKR_TOKEN_NOT_PRESENT for a named slot without its key.
    PlugStamp require(const KeyStore& store, CK_SLOT_ID slotId) const;

private:
    std::set<CK_SLOT_ID> m_named;
};

}  // namespace ukeysim::p11
