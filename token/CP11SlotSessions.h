// One session per slot kept open for the life of the process, so that the module's login
// state outlives the sessions of single operations, which are closed when they end. Without
// it every reload would leave a session open on the key, without bound.
#pragma once

#include "contract/Pkcs11.h"

#include <map>
#include <mutex>

class CP11SlotSessions {
public:
    static CP11SlotSessions& Instance();

    // Makes `session` the slot's kept session when the slot has none that is still open (a
    // kept session of a pulled key is closed and replaced). True when it was kept: the
    // caller must then not close it.
    bool Keep(CK_FUNCTION_LIST_PTR pFunctionList, CK_SLOT_ID slotID, CK_SESSION_HANDLE session);
    // Closes the slot's kept session, if any: the officer logs in only where no read-only
    // session is open.
    void Release(CK_FUNCTION_LIST_PTR pFunctionList, CK_SLOT_ID slotID);
    void ReleaseAll(CK_FUNCTION_LIST_PTR pFunctionList);
    // Forgets every kept session, for a module initialised anew: their handles are void and
    // may come back as other sessions' handles.
    void Forget();

private:
    CP11SlotSessions() = default;

    std::mutex m_lock;
    std::map<CK_SLOT_ID, CK_SESSION_HANDLE> m_mapKept;
};
