/*
 * Answers from the token's flags first, then from m_known, and only then by opening a read-write
 * session, whose result is remembered.
 */
#include "token/CP11WriteCheck.h"

#include <cstring>

bool CP11WriteCheck::TakesWrites(CK_FUNCTION_LIST_PTR module, CK_SLOT_ID slot,
                                 const CK_TOKEN_INFO& info) {
    if ((info.flags & CKF_WRITE_PROTECTED) != 0) {
        return false;
    }
    Token token(slot, {});
    static_assert(sizeof token.second == sizeof info.serialNumber);
    std::memcpy(token.second.data(), info.serialNumber, token.second.size());
    {
        std::lock_guard guard(m_lock);
        if (const auto known = m_known.find(token); known != m_known.end()) {
            return known->second;
        }
    }
    // The lock is not held during the probe, so two threads may both probe one token; each then
    // stores its answer.
    CK_SESSION_HANDLE session = 0;
    const CK_RV rv = module->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                           nullptr, &session);
    if (rv == CKR_OK) {
        (void)module->C_CloseSession(session);
    } else if (rv != CKR_TOKEN_WRITE_PROTECTED) {
        return true;  // nothing learnt; the writing work will tell
    }
    std::lock_guard guard(m_lock);
    if (m_known.size() >= kCap) {
        m_known.clear();
    }
    // Only CKR_OK (true) and CKR_TOKEN_WRITE_PROTECTED (false) get here; after any other error
    // nothing is stored and the next call probes again.
    return m_known[token] = rv == CKR_OK;
}
