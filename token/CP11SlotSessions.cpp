#include "token/CP11SlotSessions.h"

CP11SlotSessions& CP11SlotSessions::Instance() {
    // Never destroyed: operations on other threads may still open sessions at exit.
    static CP11SlotSessions* const sessions = new CP11SlotSessions();
    return *sessions;
}

bool CP11SlotSessions::Keep(CK_FUNCTION_LIST_PTR pFunctionList, CK_SLOT_ID slotID,
                            CK_SESSION_HANDLE session) {
    std::lock_guard lock(m_lock);
    const auto kept = m_mapKept.find(slotID);
    if (kept != m_mapKept.end()) {
        CK_SESSION_INFO info = {};
        const CK_RV rv = pFunctionList->C_GetSessionInfo(kept->second, &info);
        if (rv == CKR_OK && info.slotID == slotID) {
            return false;
        }
        // A handle now of another slot's session is that session's, not ours to close; a
        // session of a pulled key is.
        if (rv != CKR_OK) {
            (void)pFunctionList->C_CloseSession(kept->second);
        }
    }
    m_mapKept[slotID] = session;
    return true;
}

void CP11SlotSessions::Release(CK_FUNCTION_LIST_PTR pFunctionList, CK_SLOT_ID slotID) {
    std::lock_guard lock(m_lock);
    const auto kept = m_mapKept.find(slotID);
    if (kept != m_mapKept.end()) {
        (void)pFunctionList->C_CloseSession(kept->second);
        m_mapKept.erase(kept);
    }
}

void CP11SlotSessions::ReleaseAll(CK_FUNCTION_LIST_PTR pFunctionList) {
    std::lock_guard lock(m_lock);
    for (const auto& [slotID, session] : m_mapKept) {
        (void)pFunctionList->C_CloseSession(session);
    }
    m_mapKept.clear();
}

void CP11SlotSessions::Forget() {
    std::lock_guard lock(m_lock);
    m_mapKept.clear();
}
