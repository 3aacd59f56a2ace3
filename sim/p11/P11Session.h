// One open session: the plugging of the key it was opened on, its flags, the object search
// in progress and the cryptographic operation in progress.
#pragma once

#include <memory>
#include <vector>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Operation.h"
#include "sim/store/KeyObject.h"
#include "sim/store/PlugStamp.h"

namespace ukeysim::p11 {

class P11Session {
public:
    P11Session(PlugStamp stamp, CK_FLAGS flags) : m_stamp(std::move(stamp)), m_flags(flags) {}

    const PlugStamp& stamp() const { return m_stamp; }
    CK_SLOT_ID slotId() const { return m_stamp.slotId; }
    CK_FLAGS flags() const { return m_flags; }
    bool isReadWrite() const { return (m_flags & CKF_RW_SESSION) != 0; }

    // Object search: the handles found by C_FindObjectsInit, handed out in order.
    bool isFinding() const { return m_finding; }
    void startFind(std::vector<CK_OBJECT_HANDLE> found);
    std::vector<CK_OBJECT_HANDLE> nextFound(CK_ULONG maxCount);
    void endFind();

    // Objects with CKA_TOKEN false that this session created; they end with it.
    std::vector<KeyObject>& objects() { return m_objects; }
    const std::vector<KeyObject>& objects() const { return m_objects; }

    P11Operation* operation() { return m_operation.get(); }
    void startOperation(std::unique_ptr<P11Operation> operation);
    void endOperation() { m_operation.reset(); }

private:
    PlugStamp m_stamp;
    CK_FLAGS m_flags;
    bool m_finding = false;
    std::vector<CK_OBJECT_HANDLE> m_found;
    size_t m_nextFound = 0;
    std::unique_ptr<P11Operation> m_operation;
    std::vector<KeyObject> m_objects;
};

}  // namespace ukeysim::p11
