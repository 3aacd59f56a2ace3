/*
 * Blocks the thread that posts a device-removal notification inside the observer's callback, until
 * the flag guarded by the mutex is cleared or the time-out passes.
 */
#include "DeviceEventHold.h"

#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"

DeviceEventHold::DeviceEventHold(int timeoutMs) : m_timeout(timeoutMs) {
    NotificationCenter::defaultCenter().addObserver(
        this, DeviceNotifications::kDeviceRemoveWindowClose,
        [this](const QVariantMap&) { waitWhileHeld(); });
}

DeviceEventHold::~DeviceEventHold() {
    // Release comes first, because a callback still waiting holds the notification centre that
    // removeObserver needs.
    release();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void DeviceEventHold::hold() {
    const std::lock_guard guard(m_lock);
    m_held = true;
}

void DeviceEventHold::release() {
    {
        const std::lock_guard guard(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

void DeviceEventHold::waitWhileHeld() {
    std::unique_lock guard(m_lock);
    m_released.wait_for(guard, m_timeout, [this] { return !m_held; });
}
