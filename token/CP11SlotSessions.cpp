/*
 * Keeps a map from slot to open session in one process-wide object, checking under its lock that
 * the old session still works before a new one takes its place.
 */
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
        // Success alone is not enough: the handle must also still belong to this slot.
        if (pFunctionList->C_GetSessionInfo(kept->second, &info) == CKR_OK &&
            info.slotID == slotID) {
            return false;
        }
        (void)pFunctionList->C_CloseSession(kept->second);
    }
    m_mapKept[slotID] = session;
    return true;
}
