#include "sim/p11/P11SlotCalls.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "sim/p11/P11Error.h"
#include "sim/p11/P11Mechanism.h"
#include "sim/store/TokenFlags.h"

namespace ukeysim::p11 {

namespace {

// Cryptoki text fields are filled with blanks and have no terminating zero. Longer text is cut at
// N bytes; "UKey simulator slot 7" has 21 characters, so a 64-byte field ends in 43 blanks.
template <size_t N>
void putPadded(unsigned char (&field)[N], std::string_view text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

}  // namespace

CK_RV P11SlotCalls::getInfo(CK_INFO_PTR info) {
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    *info = {};
    info->cryptokiVersion = {2, 40};
    putPadded(info->manufacturerID, "Zeda Simulated");
    putPadded(info->libraryDescription, "UKey simulator PKCS#11 module");
    info->libraryVersion = {1, 0};
    return CKR_OK;
}

PlugStamp P11SlotCalls::requireSlot(CK_SLOT_ID slotId) const {
    return m_module.slots().require(m_module.store(), slotId);
}

CK_RV P11SlotCalls::getSlotList(CK_BBOOL /*tokenPresent*/, CK_SLOT_ID_PTR slots,
                                CK_ULONG_PTR slotCount) {
    if (slotCount == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // Every slot holds its key, so the token-present filter changes nothing.
    std::vector<CK_SLOT_ID> plugged;
    for (const KeyStore::SlotEntry& entry : m_module.store().pluggedSlots()) {
        plugged.push_back(entry.slotId);
    }
    const CK_ULONG room = *slotCount;
    *slotCount = plugged.size();
    if (slots == nullptr) {
        m_module.slots().renew(plugged);
        return CKR_OK;
    }
    if (room < plugged.size()) {
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(plugged.begin(), plugged.end(), slots);
    for (const CK_SLOT_ID slot : plugged) {
        m_module.slots().name(slot);
    }
    return CKR_OK;
}

CK_RV P11SlotCalls::getSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO_PTR info) {
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const bool present = m_module.slots().probe(m_module.store(), slotId).has_value();
    *info = {};
    putPadded(info->slotDescription, "UKey simulator slot " + std::to_string(slotId));
    putPadded(info->manufacturerID, "Zeda Simulated");
    info->flags = (present ? CKF_TOKEN_PRESENT : 0) | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
    info->hardwareVersion = {1, 0};
    info->firmwareVersion = {1, 0};
    return CKR_OK;
}

CK_RV P11SlotCalls::getTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO_PTR info) {
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const PlugStamp stamp = requireSlot(slotId);
    const std::shared_ptr<const P11KeySnapshot> snapshot =
        m_module.cache().get(m_module.store(), stamp);
    const VirtualKey* key = &snapshot->key();
    *info = {};
    putPadded(info->label, key->label);
    putPadded(info->manufacturerID, key->manufacturer);
    putPadded(info->model, key->model);
    putPadded(info->serialNumber, key->serial);
    info->flags = TokenFlags::of(*key);
    info->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulSessionCount = m_module.sessions().countOn(stamp, false);
    info->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulRwSessionCount = m_module.sessions().countOn(stamp, true);
    info->ulMaxPinLen = key->maxPinLength;
    info->ulMinPinLen = key->minPinLength;
    info->ulTotalPublicMemory = key->totalPublicMemory;
    info->ulFreePublicMemory = key->freePublicMemory;
    info->ulTotalPrivateMemory = key->totalPrivateMemory;
    info->ulFreePrivateMemory = key->freePrivateMemory;
    info->hardwareVersion = {1, 0};
    info->firmwareVersion = {1, 0};
    // No clock on the token: the time field stays blank.
    putPadded(info->utcTime, "");
    return CKR_OK;
}

CK_RV P11SlotCalls::getMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE_PTR mechanisms,
                                     CK_ULONG_PTR mechanismCount) {
    if (mechanismCount == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    requireSlot(slotId);
    const std::span<const P11Mechanism> offered = P11Mechanism::all();
    if (mechanisms != nullptr && *mechanismCount < offered.size()) {
        *mechanismCount = offered.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    if (mechanisms != nullptr) {
        std::transform(offered.begin(), offered.end(), mechanisms,
                       [](const P11Mechanism& entry) { return entry.type; });
    }
    *mechanismCount = offered.size();
    return CKR_OK;
}

CK_RV P11SlotCalls::getMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type,
                                     CK_MECHANISM_INFO_PTR info) {
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    requireSlot(slotId);
    const P11Mechanism* mechanism = P11Mechanism::find(type);
    if (mechanism == nullptr) {
        return CKR_MECHANISM_INVALID;
    }
    info->ulMinKeySize = mechanism->minKeyBits();
    info->ulMaxKeySize = mechanism->maxKeyBits();
    info->flags = mechanism->flags;
    return CKR_OK;
}

}  // namespace ukeysim::p11
