// The key behind one session for the length of one call: checks that the key the session
// was opened on is still plugged, and resolves, creates and changes its objects, those kept
// on the key and the session objects of this process.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "contract/Pkcs11.h"
#include "sim/p11/P11KeySnapshot.h"
#include "sim/p11/P11Module.h"
#include "sim/p11/P11Session.h"
#include "sim/store/LoginRegistry.h"

namespace ukeysim::p11 {

class P11Token {
public:
    // Throws CKR_SESSION_HANDLE_INVALID, or CKR_DEVICE_REMOVED (and closes the session)
    // when its key was pulled.
    P11Token(P11Module& module, CK_SESSION_HANDLE session);

    P11Session& session() { return *m_session; }
    const P11Session& session() const { return *m_session; }
    const VirtualKey& key() const { return m_snapshot->key(); }
    // The user is logged in (not the officer).
    bool isLoggedIn() const;
    std::optional<LoginRegistry::Role> role() const;
    void requireReadWrite() const;
    void requireLogin() const;

    // A visible object, found by its handle; throws invalidRv otherwise.
    const KeyObject& object(CK_OBJECT_HANDLE handle, CK_RV invalidRv) const;
    // Visible objects matching the template: the key's in creation order, then session ones.
    std::vector<CK_OBJECT_HANDLE> find(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount);

    // A token object needs a read-write session.
    CK_OBJECT_HANDLE create(AttributeMap attributes);
    void destroy(CK_OBJECT_HANDLE handle);
    void update(CK_OBJECT_HANDLE handle, const AttributeMap& changes);

private:
    std::vector<const KeyObject*> visibleObjects() const;
    // The key's or this plugging's session object of that id; null when there is none.
    const KeyObject* objectOf(uint64_t objectId) const;
    CK_OBJECT_HANDLE handleOf(uint64_t objectId) const;
    bool isSessionObject(const KeyObject& object) const;
    // Changes the key in the store and takes the new snapshot.
    void modify(const KeyStore::Change& change);

    P11Module& m_module;
    P11Session* m_session;
    std::shared_ptr<const P11KeySnapshot> m_snapshot;
};

}  // namespace ukeysim::p11
