// Open sessions by handle. Handles count up from 1 and are never reused while the module
// stays initialised.
#pragma once

#include <map>
#include <memory>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Session.h"

namespace ukeysim::p11 {

class P11SessionTable {
public:
    CK_SESSION_HANDLE open(const PlugStamp& stamp, CK_FLAGS flags);
    // Null when the handle names no open session.
    P11Session* find(CK_SESSION_HANDLE handle);
    bool close(CK_SESSION_HANDLE handle);
    void closeSlot(CK_SLOT_ID slotId);
    void clear();

    // Sessions of one plugging of a key.
    CK_ULONG countOn(const PlugStamp& stamp, bool readWriteOnly) const;

    // Session objects of every session on that plugging; ids from newObjectId().
    std::vector<KeyObject*> objectsOn(const PlugStamp& stamp);
    // The session object of that id on the plugging; null when there is none.
    const KeyObject* objectOn(const PlugStamp& stamp, uint64_t objectId) const;
    bool destroyObject(const PlugStamp& stamp, uint64_t objectId);
    // Far above the ids of key objects, which count up from 1 per key.
    uint64_t newObjectId() { return m_nextObjectId++; }

private:
    std::map<CK_SESSION_HANDLE, std::unique_ptr<P11Session>> m_sessions;
    CK_SESSION_HANDLE m_nextHandle = 1;
    uint64_t m_nextObjectId = uint64_t{1} << 48;
};

}  // namespace ukeysim::p11
