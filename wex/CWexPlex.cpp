/*
 * Blocks form a singly linked list, newest first, so the head alone is enough to free them all.
 */
#include "wex/CWexPlex.h"

#include <cstdint>

#include "wex/IWexMemMgr.h"

namespace WEX {

CWexPlex* CWexPlex::Create(CWexPlex*& head, size_t nMax, size_t cbElement) noexcept {
    uint64_t cbNodes = 0;
    // A wrapped size would give a block too small for its nodes.
    if (__builtin_mul_overflow(nMax, cbElement, &cbNodes) ||
        cbNodes > UINT64_MAX - sizeof(CWexPlex)) {
        return nullptr;
    }
    auto* block = static_cast<CWexPlex*>(_wexMemoryManager->Allocate(sizeof(CWexPlex) + cbNodes));
    if (block == nullptr) {
        return nullptr;
    }
    block->pNext = head;
    head = block;
    return block;
}

void CWexPlex::FreeDataChain() noexcept {
    CWexPlex* block = this;
    while (block != nullptr) {
        // The link lies inside the block, so read it before Free.
        CWexPlex* next = block->pNext;
        _wexMemoryManager->Free(block);
        block = next;
    }
}

}  // namespace WEX
