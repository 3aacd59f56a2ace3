// What the strict wrapper refuses: calls PKCS#11 v2.40 does not allow an application, each
// answered with the standard's error (where it names one) and a line on standard error,
// without the module seeing the call.
//
// Enter/Leave watch who is inside the module: nothing but C_Initialize before
// initialisation, one thread at a time after an initialisation without locking, and no
// C_Finalize while another thread is inside (but for one waiting for a slot event). Before
// and After are the rules of single functions, by overload on the function's member; the
// template catch-alls let every other function through.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <type_traits>

#include "contract/Pkcs11.h"

template <auto Member>
using P11Call = std::integral_constant<decltype(Member), Member>;

class StrictRules {
public:
    enum class Kind { Initialize, Finalize, WaitForSlotEvent, Other };

    // CKR_OK when the call may enter; otherwise refused, and not entered.
    CK_RV Enter(const char* name, Kind kind);
    void Leave(Kind kind);
    // Counts and reports a refusal; returns rv.
    CK_RV Refuse(const char* name, CK_RV rv, const char* reason);
    unsigned long Refusals() const { return m_refusals.load(); }
    int Waiting() const { return m_waiting.load(); }

    template <typename Call, typename... Args>
    CK_RV Before(const char* /*name*/, Call, Args...) {
        return CKR_OK;
    }
    template <typename Call, typename... Args>
    void After(Call, CK_RV, Args...) {}

    CK_RV Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_OpenSession>, CK_SLOT_ID slot,
                 CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR);
    CK_RV Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_Login>, CK_SESSION_HANDLE session,
                 CK_USER_TYPE userType, CK_UTF8CHAR_PTR, CK_ULONG);
    CK_RV Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_SetPIN>, CK_SESSION_HANDLE session,
                 CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG);
    CK_RV Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_InitPIN>, CK_SESSION_HANDLE session,
                 CK_UTF8CHAR_PTR, CK_ULONG);
    CK_RV Before(const char* name, P11Call<&CK_FUNCTION_LIST::C_GetAttributeValue>,
                 CK_SESSION_HANDLE, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                 CK_ULONG count);

    void After(P11Call<&CK_FUNCTION_LIST::C_Initialize>, CK_RV rv, CK_VOID_PTR args);
    void After(P11Call<&CK_FUNCTION_LIST::C_Finalize>, CK_RV rv, CK_VOID_PTR);
    void After(P11Call<&CK_FUNCTION_LIST::C_OpenSession>, CK_RV rv, CK_SLOT_ID slot, CK_FLAGS flags,
               CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session);
    void After(P11Call<&CK_FUNCTION_LIST::C_CloseSession>, CK_RV rv, CK_SESSION_HANDLE session);
    void After(P11Call<&CK_FUNCTION_LIST::C_CloseAllSessions>, CK_RV rv, CK_SLOT_ID slot);
    void After(P11Call<&CK_FUNCTION_LIST::C_Login>, CK_RV rv, CK_SESSION_HANDLE session,
               CK_USER_TYPE userType, CK_UTF8CHAR_PTR, CK_ULONG);
    void After(P11Call<&CK_FUNCTION_LIST::C_Logout>, CK_RV rv, CK_SESSION_HANDLE session);
    void After(P11Call<&CK_FUNCTION_LIST::C_GetAttributeValue>, CK_RV rv, CK_SESSION_HANDLE,
               CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ, CK_ULONG count);

private:
    static constexpr CK_USER_TYPE kNobody = ~CK_USER_TYPE{0};
    // Lengths told are remembered for this many attributes at most.
    static constexpr size_t kToldCap = 65536;

    struct Session {
        CK_SLOT_ID slot;
        bool bReadWrite;
    };

    // The session's record; false for a handle the module did not give (the module answers).
    bool Find(CK_SESSION_HANDLE handle, Session* session);
    bool HasReadOnlySession(CK_SLOT_ID slot);
    CK_USER_TYPE LoggedIn(CK_SLOT_ID slot);
    void Forget(CK_SLOT_ID slot);

    std::atomic<bool> m_bInitialised{false};
    std::atomic<bool> m_bLocking{false};
    std::atomic<bool> m_bFinalising{false};
    std::atomic<int> m_inside{0};
    std::atomic<int> m_waiting{0};
    std::atomic<unsigned long> m_refusals{0};

    std::mutex m_lock;  // guards the maps
    std::map<CK_SESSION_HANDLE, Session> m_sessions;
    std::map<CK_SLOT_ID, CK_USER_TYPE> m_logins;
    std::map<std::pair<CK_OBJECT_HANDLE, CK_ATTRIBUTE_TYPE>, CK_ULONG> m_told;
};
