/*
 * Packs a slot id into a notification's user info and reads it back under the same entry name.
 */
#include "ui/common/DeviceNotifications.h"

#include "ui/common/NotificationCenter.h"

QVariantMap DeviceNotifications::slotUserInfo(uint32_t slotID) {
    return {{kSlotIDKey, QVariant::fromValue<uint32_t>(slotID)}};
}

uint32_t DeviceNotifications::slotID(const QVariantMap& userInfo) {
    bool ok = false;
    const uint32_t slot = userInfo.value(kSlotIDKey).toUInt(&ok);
    // The key model reserves 0 for no key, so an unreadable entry names no slot.
    return ok ? slot : 0;
}

void DeviceNotifications::refreshUKey(uint32_t slotID) {
    NotificationCenter::defaultCenter().postNotification(kXOVDeviceRefresh, slotUserInfo(slotID));
}
