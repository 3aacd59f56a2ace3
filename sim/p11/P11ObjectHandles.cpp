/*
 * Numbers objects for clients with two mirrored maps: one returns the handle an object already
 * has, the other leads a handle back to its object.
 */
#include "sim/p11/P11ObjectHandles.h"

namespace ukeysim::p11 {

CK_OBJECT_HANDLE P11ObjectHandles::handleOf(const Ref& ref) {
    const auto it = m_handles.find(ref);
    if (it != m_handles.end()) {
        return it->second;
    }
    const CK_OBJECT_HANDLE handle = m_nextHandle++;
    m_handles.emplace(ref, handle);
    m_refs.emplace(handle, ref);
    return handle;
}

std::optional<P11ObjectHandles::Ref> P11ObjectHandles::resolve(CK_OBJECT_HANDLE handle) const {
    const auto it = m_refs.find(handle);
    if (it == m_refs.end()) {
        return std::nullopt;
    }
    return it->second;
}

// m_nextHandle is not reset, so handles given out earlier do not come to name other objects.
void P11ObjectHandles::clear() {
    m_refs.clear();
    m_handles.clear();
}

}  // namespace ukeysim::p11
