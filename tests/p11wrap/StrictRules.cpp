#include "tests/p11wrap/StrictRules.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr CK_FLAGS kSessionFlags = CKF_SERIAL_SESSION | CKF_RW_SESSION;

const char* NameOf(CK_RV rv) {
    switch (rv) {
        case CKR_ARGUMENTS_BAD:
            return "CKR_ARGUMENTS_BAD";
        case CKR_BUFFER_TOO_SMALL:
            return "CKR_BUFFER_TOO_SMALL";
        case CKR_CRYPTOKI_NOT_INITIALIZED:
            return "CKR_CRYPTOKI_NOT_INITIALIZED";
        case CKR_GENERAL_ERROR:
            return "CKR_GENERAL_ERROR";
        case CKR_SESSION_PARALLEL_NOT_SUPPORTED:
            return "CKR_SESSION_PARALLEL_NOT_SUPPORTED";
        case CKR_SESSION_READ_ONLY:
            return "CKR_SESSION_READ_ONLY";
        case CKR_SESSION_READ_ONLY_EXISTS:
            return "CKR_SESSION_READ_ONLY_EXISTS";
        case CKR_SESSION_READ_WRITE_SO_EXISTS:
            return "CKR_SESSION_READ_WRITE_SO_EXISTS";
        case CKR_USER_ALREADY_LOGGED_IN:
            return "CKR_USER_ALREADY_LOGGED_IN";
        case CKR_USER_ANOTHER_ALREADY_LOGGED_IN:
            return "CKR_USER_ANOTHER_ALREADY_LOGGED_IN";
        case CKR_USER_NOT_LOGGED_IN:
            return "CKR_USER_NOT_LOGGED_IN";
        default:
            return "an error";
    }
}

}  // namespace

CK_RV StrictRules::Refuse(const char* name, CK_RV rv, const char* reason) {
    ++m_refusals;
    std::fprintf(stderr, "p11wrap: %s refused with %s: %s\n", name, NameOf(rv), reason);
    return rv;
}

CK_RV StrictRules::Enter(const char* name, Kind kind) {
    if (kind == Kind::Initialize) {
        return CKR_OK;  // the module answers a second one itself
    }
    if (!m_bInitialised.load()) {
        return Refuse(name, CKR_CRYPTOKI_NOT_INITIALIZED, "called before C_Initialize");
    }
    if (m_bFinalising.load()) {
        return Refuse(name, CKR_CRYPTOKI_NOT_INITIALIZED, "called while C_Finalize runs");
    }
    std::atomic<int>& count = kind == Kind::WaitForSlotEvent ? m_waiting : m_inside;
    count.fetch_add(1);
    if (kind == Kind::Finalize) {
        // Only a thread waiting for a slot event may be inside while the module finalises.
        if (m_inside.load() > 1) {
            count.fetch_sub(1);
            return Refuse(name, CKR_GENERAL_ERROR, "another thread is inside the module");
        }
        m_bFinalising.store(true);
    } else if (!m_bLocking.load() && m_inside.load() + m_waiting.load() > 1) {
        count.fetch_sub(1);
        return Refuse(name, CKR_GENERAL_ERROR,
                      "a second thread inside a module initialised without locking");
    }
    return CKR_OK;
}

void StrictRules::Leave(Kind kind) {
    if (kind == Kind::Initialize) {
        return;
    }
    if (kind == Kind::Finalize) {
        m_bFinalising.store(false);
    }
    (kind == Kind::WaitForSlotEvent ? m_waiting : m_inside).fetch_sub(1);
}

bool StrictRules::Find(CK_SESSION_HANDLE handle, Session* session) {
    const auto found = m_sessions.find(handle);
    if (found == m_sessions.end()) {
        return false;
    }
    *session = found->second;
    return true;
}

bool StrictRules::HasReadOnlySession(CK_SLOT_ID slot) {
    for (const auto& [handle, session] : m_sessions) {
        if (session.slot == slot && !session.bReadWrite) {
            return true;
        }
    }
    return false;
}

CK_USER_TYPE StrictRules::LoggedIn(CK_SLOT_ID slot) {
    const auto found = m_logins.find(slot);
    return found != m_logins.end() ? found->second : kNobody;
}

void StrictRules::Forget(CK_SLOT_ID slot) {
    std::erase_if(m_sessions, [slot](const auto& entry) { return entry.second.slot == slot; });
    m_logins.erase(slot);
}

CK_RV StrictRules::Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_OpenSession>,
                          CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY,
                          CK_SESSION_HANDLE_PTR) {
    if ((flags & ~kSessionFlags) != 0) {
        return Refuse(name, CKR_ARGUMENTS_BAD,
                      "session flags besides CKF_SERIAL_SESSION and CKF_RW_SESSION");
    }
    if ((flags & CKF_SERIAL_SESSION) == 0) {
        return Refuse(name, CKR_SESSION_PARALLEL_NOT_SUPPORTED, "CKF_SERIAL_SESSION missing");
    }
    std::lock_guard guard(m_lock);
    if ((flags & CKF_RW_SESSION) == 0 && LoggedIn(slot) == CKU_SO) {
        return Refuse(name, CKR_SESSION_READ_WRITE_SO_EXISTS,
                      "a read-only session while the officer is logged in");
    }
    return CKR_OK;
}

CK_RV StrictRules::Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_Login>,
                          CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR_PTR,
                          CK_ULONG) {
    std::lock_guard guard(m_lock);
    Session session = {};
    if ((userType != CKU_USER && userType != CKU_SO) || !Find(handle, &session)) {
        return CKR_OK;
    }
    const CK_USER_TYPE current = LoggedIn(session.slot);
    if (current == userType) {
        return Refuse(name, CKR_USER_ALREADY_LOGGED_IN, "that user is logged in already");
    }
    if (current != kNobody) {
        return Refuse(name, CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "the other user is logged in");
    }
    if (userType == CKU_SO && HasReadOnlySession(session.slot)) {
        return Refuse(name, CKR_SESSION_READ_ONLY_EXISTS,
                      "the officer logs in while a read-only session is open");
    }
    return CKR_OK;
}

CK_RV StrictRules::Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_SetPIN>,
                          CK_SESSION_HANDLE handle, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR,
                          CK_ULONG) {
    std::lock_guard guard(m_lock);
    Session session = {};
    if (Find(handle, &session) && !session.bReadWrite) {
        return Refuse(name, CKR_SESSION_READ_ONLY, "a PIN changed in a read-only session");
    }
    return CKR_OK;
}

CK_RV StrictRules::Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_InitPIN>,
                          CK_SESSION_HANDLE handle, CK_UTF8CHAR_PTR, CK_ULONG) {
    std::lock_guard guard(m_lock);
    Session session = {};
    if (!Find(handle, &session)) {
        return CKR_OK;
    }
    if (!session.bReadWrite) {
        return Refuse(name, CKR_SESSION_READ_ONLY, "the user PIN set in a read-only session");
    }
    if (LoggedIn(session.slot) != CKU_SO) {
        return Refuse(name, CKR_USER_NOT_LOGGED_IN, "the user PIN set without the officer");
    }
    return CKR_OK;
}

CK_RV StrictRules::Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_GetAttributeValue>,
                          CK_SESSION_HANDLE, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                          CK_ULONG count) {
    if (templ == nullptr) {
        return CKR_OK;
    }
    std::lock_guard guard(m_lock);
    bool shorter = false;
    for (CK_ULONG i = 0; i < count; ++i) {
        const auto told = m_told.find({object, templ[i].type});
        if (templ[i].pValue != nullptr && told != m_told.end() &&
            templ[i].ulValueLen < told->second) {
            templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            shorter = true;
        }
    }
    return shorter ? Refuse(name, CKR_BUFFER_TOO_SMALL,
                            "a buffer shorter than the length the module told")
                   : CKR_OK;
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_Initialize>, CK_RV rv, CK_VOID_PTR args) {
    if (rv != CKR_OK) {
        return;
    }
    const auto* given = static_cast<const CK_C_INITIALIZE_ARGS*>(args);
    m_bLocking.store(given != nullptr &&
                     ((given->flags & CKF_OS_LOCKING_OK) != 0 || given->CreateMutex != nullptr));
    m_bInitialised.store(true);
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_Finalize>, CK_RV rv, CK_VOID_PTR) {
    if (rv != CKR_OK) {
        return;
    }
    m_bInitialised.store(false);
    std::lock_guard guard(m_lock);
    m_sessions.clear();
    m_logins.clear();
    m_told.clear();
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_OpenSession>, CK_RV rv, CK_SLOT_ID slot,
                        CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session) {
    if (rv == CKR_OK && session != nullptr) {
        std::lock_guard guard(m_lock);
        m_sessions[*session] = Session{slot, (flags & CKF_RW_SESSION) != 0};
    }
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_CloseSession>, CK_RV rv,
                        CK_SESSION_HANDLE handle) {
    std::lock_guard guard(m_lock);
    Session session = {};
    // A handle the module no longer knows was closed by the module itself, as when its card
    // left the reader.
    const bool gone = rv == CKR_OK || rv == CKR_SESSION_HANDLE_INVALID || rv == CKR_SESSION_CLOSED;
    if (!gone || !Find(handle, &session)) {
        return;
    }
    m_sessions.erase(handle);
    // The login ends with the application's last session on the token.
    const bool last = std::none_of(m_sessions.begin(), m_sessions.end(), [&](const auto& entry) {
        return entry.second.slot == session.slot;
    });
    if (last) {
        m_logins.erase(session.slot);
    }
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_CloseAllSessions>, CK_RV rv, CK_SLOT_ID slot) {
    if (rv == CKR_OK) {
        std::lock_guard guard(m_lock);
        Forget(slot);
    }
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_Login>, CK_RV rv, CK_SESSION_HANDLE handle,
                        CK_USER_TYPE userType, CK_UTF8CHAR_PTR, CK_ULONG) {
    std::lock_guard guard(m_lock);
    Session session = {};
    if (rv == CKR_OK && (userType == CKU_USER || userType == CKU_SO) && Find(handle, &session)) {
        m_logins[session.slot] = userType;
    }
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_Logout>, CK_RV rv, CK_SESSION_HANDLE handle) {
    std::lock_guard guard(m_lock);
    Session session = {};
    // Not logged in: the login ended without a logout, as when its card left the reader.
    if ((rv == CKR_OK || rv == CKR_USER_NOT_LOGGED_IN) && Find(handle, &session)) {
        m_logins.erase(session.slot);
    }
}

void StrictRules::After(P11Call<&CK_FUNCTION_LIST::C_GetAttributeValue>, CK_RV, CK_SESSION_HANDLE,
                        CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
    if (templ == nullptr) {
        return;
    }
    std::lock_guard guard(m_lock);
    if (m_told.size() + count > kToldCap) {
        m_told.clear();
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        if (templ[i].pValue == nullptr && templ[i].ulValueLen != CK_UNAVAILABLE_INFORMATION) {
            m_told[{object, templ[i].type}] = templ[i].ulValueLen;
        }
    }
}
