#include "sim/store/LoginRegistry.h"

namespace ukeysim {

LoginRegistry& LoginRegistry::instance() {
    // Never destroyed: a watcher thread may still turn a pull into a logout while the
    // process exits, and destroying the map under it freed its nodes twice.
    static LoginRegistry* const registry = new LoginRegistry();
    return *registry;
}

void LoginRegistry::login(const PlugStamp& stamp) {
    const std::lock_guard lock(m_mutex);
    m_logins.insert_or_assign(stamp.slotId, Login{stamp, Role::User, false});
}

void LoginRegistry::loginSession(const PlugStamp& stamp, Role role) {
    const std::lock_guard lock(m_mutex);
    m_logins.insert_or_assign(stamp.slotId, Login{stamp, role, true});
}

void LoginRegistry::endSessionLogin(const PlugStamp& stamp) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_logins.find(stamp.slotId);
    // A late call with the stamp of an earlier plugging must not end the login of the key now in
    // that slot.
    if (it != m_logins.end() && it->second.bySession && it->second.stamp == stamp) {
        m_logins.erase(it);
    }
}

void LoginRegistry::logout(uint32_t slotId) {
    const std::lock_guard lock(m_mutex);
    m_logins.erase(slotId);
}

void LoginRegistry::clear() {
    const std::lock_guard lock(m_mutex);
    m_logins.clear();
}

std::optional<LoginRegistry::Role> LoginRegistry::roleOf(const PlugStamp& stamp) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_logins.find(stamp.slotId);
    if (it == m_logins.end() || it->second.stamp != stamp) {
        return std::nullopt;
    }
    return it->second.role;
}

}  // namespace ukeysim
