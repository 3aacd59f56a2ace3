// The login of each plugged key in this process, shared by the token service and the
// PKCS#11 module (both load this library, so there is one registry). Like a card's security
// state, a login covers every session on the key and ends when the key is pulled.
//
// The two libraries end a login differently. A C_Login of the module also ends when the
// module closes its last session on the key (C_CloseSession, C_CloseAllSessions). The token
// service's login (P11_TOKEN_Login) is the user's and lasts until a logout or the pull, so
// the tool's later module sessions start logged in.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "sim/store/PlugStamp.h"

namespace ukeysim {

class LoginRegistry {
public:
    enum class Role { User, Officer };

    static LoginRegistry& instance();

    // The token service's user login.
    void login(const PlugStamp& stamp);
    // A login of the PKCS#11 module.
    void loginSession(const PlugStamp& stamp, Role role);
    // Ends a login of the module on that plugging; one of the token service stays.
    void endSessionLogin(const PlugStamp& stamp);
    void logout(uint32_t slotId);
    void clear();
    // Nullopt once the key was pulled, even when another key now sits in that slot.
    std::optional<Role> roleOf(const PlugStamp& stamp) const;
    bool isLoggedIn(const PlugStamp& stamp) const { return roleOf(stamp) == Role::User; }

private:
    struct Login {
        PlugStamp stamp;
        Role role = Role::User;
        bool bySession = false;
    };

    mutable std::mutex m_mutex;
    std::map<uint32_t, Login> m_logins;
};

}  // namespace ukeysim
