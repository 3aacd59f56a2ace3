#include "sim/store/LoginRegistry.h"

namespace ukeysim {

LoginRegistry& LoginRegistry::instance() {
    static LoginRegistry registry;
    return registry;
}

void LoginRegistry::login(const PlugStamp& stamp) {
    const std::lock_guard lock(m_mutex);
    m_logins.insert_or_assign(stamp.slotId, stamp);
}

void LoginRegistry::logout(uint32_t slotId) {
    const std::lock_guard lock(m_mutex);
    m_logins.erase(slotId);
}

void LoginRegistry::clear() {
    const std::lock_guard lock(m_mutex);
    m_logins.clear();
}

bool LoginRegistry::isLoggedIn(const PlugStamp& stamp) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_logins.find(stamp.slotId);
    return it != m_logins.end() && it->second == stamp;
}

}  // namespace ukeysim
