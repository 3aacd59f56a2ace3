#include "ui/common/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: the device watcher may still post while the process exits.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const void* owner, const QString& name, Observer observer) {
    std::lock_guard guard(m_lock);
    m_registrations.push_back({owner, name, std::move(observer)});
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_registrations, [owner](const Registration& registration) {
        return registration.owner == owner;
    });
}

void NotificationCenter::postNotification(const QString& name, const QVariantMap& userInfo) {
    std::lock_guard guard(m_lock);
    // A copy, so that observers may register or remove others while they run.
    const std::vector<Registration> registrations = m_registrations;
    for (const Registration& registration : registrations) {
        if (registration.name == name) {
            registration.observer(userInfo);
        }
    }
}
