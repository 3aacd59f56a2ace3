#include "sim/p11/P11Token.h"

#include "sim/p11/P11Error.h"
#include "sim/p11/P11ObjectFactory.h"
#include "sim/p11/P11ObjectView.h"

namespace ukeysim::p11 {

namespace {

// One container attribute anywhere in the template is enough; an empty template names none.
bool namesContainer(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) {
    for (CK_ULONG i = 0; i < attributeCount; ++i) {
        if (templ[i].type == KeyObject::kKeySpec || templ[i].type == KeyObject::kContainerName) {
            return true;
        }
    }
    return false;
}

}  // namespace

P11Token::P11Token(P11Module& module, CK_SESSION_HANDLE session)
    : m_module(module), m_session(module.sessions().find(session)) {
    if (m_session == nullptr) {
        throw P11Error(CKR_SESSION_HANDLE_INVALID);
    }
    if (!m_session->stamp().isCurrent()) {
        module.sessions().close(session);
        throw P11Error(CKR_DEVICE_REMOVED);
    }
    m_snapshot = module.cache().get(module.store(), m_session->stamp());
}

bool P11Token::isLoggedIn() const {
    // Login is looked up by the key's stamp, not kept in the session, so sessions with the same
    // stamp share one login state.
    return LoginRegistry::instance().isLoggedIn(m_session->stamp());
}

std::optional<LoginRegistry::Role> P11Token::role() const {
    return LoginRegistry::instance().roleOf(m_session->stamp());
}

void P11Token::requireReadWrite() const {
    if (!m_session->isReadWrite()) {
        throw P11Error(CKR_SESSION_READ_ONLY);
    }
}

void P11Token::requireLogin() const {
    if (!isLoggedIn()) {
        throw P11Error(CKR_USER_NOT_LOGGED_IN);
    }
}

std::vector<const KeyObject*> P11Token::visibleObjects() const {
    const bool loggedIn = isLoggedIn();
    std::vector<const KeyObject*> visible;
    for (const KeyObject& candidate : key().objects) {
        if (P11ObjectView(candidate).isVisible(loggedIn)) {
            visible.push_back(&candidate);
        }
    }
    for (const KeyObject* candidate : m_module.sessions().objectsOn(m_session->stamp())) {
        if (P11ObjectView(*candidate).isVisible(loggedIn)) {
            visible.push_back(candidate);
        }
    }
    return visible;
}

CK_OBJECT_HANDLE P11Token::handleOf(uint64_t objectId) const {
    return m_module.handles().handleOf({m_session->stamp().keyName, objectId});
}

bool P11Token::isSessionObject(const KeyObject& object) const {
    return m_snapshot->object(object.id()) != &object;
}

const KeyObject* P11Token::objectOf(uint64_t objectId) const {
    if (const KeyObject* own = m_snapshot->object(objectId)) {
        return own;
    }
    return m_module.sessions().objectOn(m_session->stamp(), objectId);
}

const KeyObject& P11Token::object(CK_OBJECT_HANDLE handle, CK_RV invalidRv) const {
    const std::optional<P11ObjectHandles::Ref> ref = m_module.handles().resolve(handle);
    const KeyObject* found =
        ref && ref->keyName == m_session->stamp().keyName ? objectOf(ref->objectId) : nullptr;
    if (found == nullptr || !P11ObjectView(*found).isVisible(isLoggedIn())) {
        throw P11Error(invalidRv);
    }
    return *found;
}

std::vector<CK_OBJECT_HANDLE> P11Token::find(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) {
    // Private keys stay reachable by handle without a login, since the key model reads and
    // clears containers before any; but only a search by container attributes finds them
    // then. A standard client that finds no key knows to log in.
    const bool showPrivate = isLoggedIn() || namesContainer(templ, attributeCount);
    std::vector<CK_OBJECT_HANDLE> found;
    for (const KeyObject* candidate : visibleObjects()) {
        const P11ObjectView view(*candidate);
        if ((showPrivate || !view.isPrivate()) && view.matches(templ, attributeCount)) {
            found.push_back(handleOf(candidate->id()));
        }
    }
    return found;
}

CK_OBJECT_HANDLE P11Token::create(AttributeMap attributes) {
    if (!P11ObjectFactory::isTokenObject(attributes)) {
        const uint64_t id = m_module.sessions().newObjectId();
        m_session->objects().emplace_back(id, std::move(attributes));
        return handleOf(id);
    }
    // Checked after the session branch, so a read-only session can still create session objects.
    requireReadWrite();
    uint64_t id = 0;
    modify([&](VirtualKey& key) { id = key.createObject(std::move(attributes)); });
    return handleOf(id);
}

void P11Token::destroy(CK_OBJECT_HANDLE handle) {
    const KeyObject& target = object(handle, CKR_OBJECT_HANDLE_INVALID);
    // Copied out first, because modify() replaces the snapshot that target may belong to.
    const uint64_t id = target.id();
    if (isSessionObject(target)) {
        m_module.sessions().destroyObject(m_session->stamp(), id);
        return;
    }
    requireReadWrite();
    modify([id](VirtualKey& key) { key.destroyObject(id); });
}

void P11Token::update(CK_OBJECT_HANDLE handle, const AttributeMap& changes) {
    const KeyObject& target = object(handle, CKR_OBJECT_HANDLE_INVALID);
    // The search by address yields the writable object behind the const reference from object().
    for (KeyObject* own : m_module.sessions().objectsOn(m_session->stamp())) {
        if (own == &target) {
            for (const auto& [type, bytes] : changes) {
                own->set(type, bytes);
            }
            return;
        }
    }
    requireReadWrite();
    const uint64_t id = target.id();
    modify([&](VirtualKey& key) {
        // Looked up again by id: target belongs to the read-only snapshot, and the stored key may
        // have lost the object since that was taken.
        KeyObject* stored = key.object(id);
        if (stored == nullptr) {
            throw P11Error(CKR_OBJECT_HANDLE_INVALID);
        }
        for (const auto& [type, bytes] : changes) {
            stored->set(type, bytes);
        }
    });
}

void P11Token::modify(const KeyStore::Change& change) {
    m_module.store().modifyKey(m_session->stamp().keyName, change);
    m_snapshot = m_module.cache().get(m_module.store(), m_session->stamp());
}

}  // namespace ukeysim::p11
