/*
 * Forwards block requests to the C heap and notes the latest requested size in one atomic shared
 * by all callers, which Free resets to 0.
 */
#include "wex/CCRTHeap.h"

#include <cstdlib>

namespace WEX {

// Constant initialisation lets constructors of other static objects allocate already.
constinit CCRTHeap g_heapmgr;
constinit IWexMemMgr* _wexMemoryManager = &g_heapmgr;

void* CCRTHeap::Allocate(uint64_t size) {
    m_lastSize.store(size, std::memory_order_relaxed);
    return std::malloc(size);
}

void CCRTHeap::Free(void* block) {
    m_lastSize.store(0, std::memory_order_relaxed);
    std::free(block);
}

void* CCRTHeap::Reallocate(void* block, uint64_t size) {
    m_lastSize.store(size, std::memory_order_relaxed);
    return std::realloc(block, size);
}

uint64_t CCRTHeap::GetSize(void*) {
    return m_lastSize.load(std::memory_order_relaxed);
}

}  // namespace WEX
