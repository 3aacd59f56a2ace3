// Process-wide notifications by name: observers register from any thread, a post calls every
// observer of that name at once on the posting thread, with the user info as a map.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

class NotificationCenter {
public:
    using Observer = std::function<void(const QVariantMap& userInfo)>;

    // Lives until the process ends, so that a thread still posting at exit finds it.
    static NotificationCenter& defaultCenter();

    // `owner` only identifies the registration for removeObserver.
    void addObserver(const void* owner, const QString& name, Observer observer);
    // Returns once no call into `owner`'s observers is running on any thread; none follows.
    void removeObserver(const void* owner);
    void postNotification(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Registration {
        const void* owner;
        QString name;
        Observer observer;
    };

    NotificationCenter() = default;

    // Held while observers run, so that a removal waits for running calls; recursive
    // because an observer may post in turn.
    std::recursive_mutex m_lock;
    std::vector<Registration> m_registrations;
};
