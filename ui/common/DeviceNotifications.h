// Names and user info of the notifications that keys and key operations exchange.
#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

class DeviceNotifications {
public:
    static inline const QString kXOVDeviceRefresh = QStringLiteral("kXOVDeviceRefresh");
    static inline const QString kXOVDeviceAdd = QStringLiteral("kXOVDeviceAdd");
    static inline const QString kXOVDeviceRemove = QStringLiteral("kXOVDeviceRemove");
    static inline const QString kDeviceRemoveWindowClose =
        QStringLiteral("kDeviceRemoveWindowClose");
    static inline const QString kSlotIDKey = QStringLiteral("MIVRA_SOLTID");

    // The user info of a key notification.
    static QVariantMap slotUserInfo(uint32_t slotID);
    // The slot id of a user info; 0 without the entry or when it is not a number.
    static uint32_t slotID(const QVariantMap& userInfo);
    // Asks for a reload of one key, from any thread.
    static void refreshUKey(uint32_t slotID);
};
