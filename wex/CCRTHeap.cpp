#include "wex/CCRTHeap.h"

#include <cstdlib>

namespace WEX {

constinit CCRTHeap g_heapmgr;
constinit IWexMemMgr* _wexMemoryManager = &g_heapmgr;

void* CCRTHeap::Allocate(uint64_t size) {
    m_lastSize = size;
    return std::malloc(size);
}

void CCRTHeap::Free(void* block) {
    m_lastSize = 0;
    std::free(block);
}

void* CCRTHeap::Reallocate(void* block, uint64_t size) {
    m_lastSize = size;
    return std::realloc(block, size);
}

uint64_t CCRTHeap::GetSize(void*) {
    return m_lastSize;
}

}  // namespace WEX
