/*
 * Stores a slot id with the serial number read when the key was chosen, and compares that number
 * with a fresh read from the token service.
 */
#include "token/ChosenKey.h"

#include <algorithm>

#include "token/CMivraTokenItem.h"
#include "token/ITokenService.h"

ChosenKey::ChosenKey(uint32_t slotID, const _S_DEV_CONFIG& config) : m_slotID(slotID) {
    // Takes the whole fixed-size field, so the later comparison covers the same bytes.
    std::ranges::copy(config.appInfoRW.p11Info.serialNumber, m_serialNumber.begin());
}

ChosenKey::ChosenKey(const CMivraTokenItem& key)
    : ChosenKey(key.GetSlotID(), key.GetTokenInfo()->m_devConfig) {}

bool ChosenKey::stillInSlot() const {
    _S_DEV_CONFIG now = {};
    now.dwSize = sizeof(now);
    return ITokenService::Current().GetTokenInfo(m_slotID, &now) == 0 &&
           std::ranges::equal(m_serialNumber, now.appInfoRW.p11Info.serialNumber);
}
