// The user login of each plugged key in this process, shared by the token service and the
// PKCS#11 module (both load this library, so there is one registry). Like a card's security
// state, a login covers every session on the key and ends when the key is pulled.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "sim/store/PlugStamp.h"

namespace ukeysim {

class LoginRegistry {
public:
    static LoginRegistry& instance();

    void login(const PlugStamp& stamp);
    void logout(uint32_t slotId);
    void clear();
    // False once the key was pulled, even when another key now sits in that slot.
    bool isLoggedIn(const PlugStamp& stamp) const;

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, PlugStamp> m_logins;
};

}  // namespace ukeysim
