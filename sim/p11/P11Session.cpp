/*
 * Keeps one session's object search and its current operation: startFind stores the handles,
 * nextFound hands them out in batches and endFind drops them.
 */
#include "sim/p11/P11Session.h"

#include <algorithm>

namespace ukeysim::p11 {

void P11Session::startFind(std::vector<CK_OBJECT_HANDLE> found) {
    m_found = std::move(found);
    m_nextFound = 0;
    m_finding = true;
}

std::vector<CK_OBJECT_HANDLE> P11Session::nextFound(CK_ULONG maxCount) {
    // m_nextFound never passes the list's size, so the subtraction cannot wrap. With 5 handles and
    // a maxCount of 3, successive calls give 3, 2 and then none.
    const size_t take = std::min<size_t>(maxCount, m_found.size() - m_nextFound);
    std::vector<CK_OBJECT_HANDLE> out(m_found.begin() + static_cast<ptrdiff_t>(m_nextFound),
                                      m_found.begin() + static_cast<ptrdiff_t>(m_nextFound + take));
    m_nextFound += take;
    return out;
}

void P11Session::endFind() {
    m_found.clear();
    m_nextFound = 0;
    m_finding = false;
}

void P11Session::startOperation(std::unique_ptr<P11Operation> operation) {
    m_operation = std::move(operation);
}

}  // namespace ukeysim::p11
