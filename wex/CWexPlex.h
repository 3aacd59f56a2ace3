// One block of collection nodes: a link to the next block, then the nodes themselves.
// Blocks come from and go back to the default memory manager.
#pragma once

#include <cstddef>

namespace WEX {

struct CWexPlex {
    CWexPlex* pNext;

    // The first node slot, directly behind the link.
    void* data() { return this + 1; }

    // Allocates a block for nMax elements of cbElement bytes and puts it in front of head;
    // null when the memory manager has none (head is then unchanged).
    static CWexPlex* Create(CWexPlex*& head, size_t nMax, size_t cbElement) noexcept;
    // Returns this block and every block after it to the memory manager.
    void FreeDataChain() noexcept;
};

}  // namespace WEX
