#include "sim/p11/P11SlotRoster.h"

#include <cstdint>

#include "sim/p11/P11Error.h"

namespace ukeysim::p11 {

void P11SlotRoster::renew(const std::vector<CK_SLOT_ID>& plugged) {
    m_named = std::set<CK_SLOT_ID>(plugged.begin(), plugged.end());
}

void P11SlotRoster::name(CK_SLOT_ID slotId) {
    m_named.insert(slotId);
}

void P11SlotRoster::clear() {
    m_named.clear();
}

std::optional<PlugStamp> P11SlotRoster::probe(const KeyStore& store, CK_SLOT_ID slotId) const {
    std::optional<PlugStamp> stamp =
        slotId > UINT32_MAX ? std::nullopt : PlugStamp::probe(store, static_cast<uint32_t>(slotId));
    if (!stamp && !m_named.contains(slotId)) {
        throw P11Error(CKR_SLOT_ID_INVALID);
    }
    return stamp;
}

PlugStamp P11SlotRoster::require(const KeyStore& store, CK_SLOT_ID slotId) const {
    const std::optional<PlugStamp> stamp = probe(store, slotId);
    if (!stamp) {
        throw P11Error(CKR_TOKEN_NOT_PRESENT);
    }
    return *stamp;
}

}  // namespace ukeysim::p11
