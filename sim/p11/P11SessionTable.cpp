#include "sim/p11/P11SessionTable.h"

namespace ukeysim::p11 {

CK_SESSION_HANDLE P11SessionTable::open(const PlugStamp& stamp, CK_FLAGS flags) {
    const CK_SESSION_HANDLE handle = m_nextHandle++;
    m_sessions.emplace(handle, std::make_unique<P11Session>(stamp, flags));
    return handle;
}

// The table keeps ownership: the pointer is good only until the session is closed or the table
// cleared.
P11Session* P11SessionTable::find(CK_SESSION_HANDLE handle) {
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

bool P11SessionTable::close(CK_SESSION_HANDLE handle) {
    return m_sessions.erase(handle) > 0;
}

void P11SessionTable::closeSlot(CK_SLOT_ID slotId) {
    std::erase_if(m_sessions,
                  [slotId](const auto& entry) { return entry.second->slotId() == slotId; });
}

void P11SessionTable::clear() {
    m_sessions.clear();
}

CK_ULONG P11SessionTable::countOn(const PlugStamp& stamp, bool readWriteOnly) const {
    CK_ULONG n = 0;
    for (const auto& [handle, session] : m_sessions) {
        if (session->stamp() == stamp && (!readWriteOnly || session->isReadWrite())) {
            ++n;
        }
    }
    return n;
}

// The pointers lead into the sessions' own vectors, so use them before an object is added or
// destroyed or a session closes.
std::vector<KeyObject*> P11SessionTable::objectsOn(const PlugStamp& stamp) {
    std::vector<KeyObject*> found;
    for (const auto& [handle, session] : m_sessions) {
        if (session->stamp() == stamp) {
            for (KeyObject& object : session->objects()) {
                found.push_back(&object);
            }
        }
    }
    return found;
}

const KeyObject* P11SessionTable::objectOn(const PlugStamp& stamp, uint64_t objectId) const {
    for (const auto& [handle, session] : m_sessions) {
        if (session->stamp() == stamp) {
            for (const KeyObject& object : session->objects()) {
                if (object.id() == objectId) {
                    return &object;
                }
            }
        }
    }
    return nullptr;
}

bool P11SessionTable::destroyObject(const PlugStamp& stamp, uint64_t objectId) {
    // The search stops at the first session that held the object; ids come from one counter for
    // the whole table, so no other session needs a look.
    for (const auto& [handle, session] : m_sessions) {
        if (session->stamp() == stamp &&
            std::erase_if(session->objects(),
                          [objectId](const KeyObject& o) { return o.id() == objectId; }) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace ukeysim::p11
