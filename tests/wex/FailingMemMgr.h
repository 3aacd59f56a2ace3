// A memory manager for tests: counts what it is asked for and fails on demand.
//
//   FailingMemMgr mem;
//   mem.FailNth(2);   // the second request from now returns null, later ones succeed
//   mem.FailAll();    // every request returns null until FailAll(false)
//
// A request is a call of Allocate or Reallocate. Blocks come from the C heap, so a test
// can hand them to code that frees them through this manager.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "wex/IWexMemMgr.h"

namespace wextest {

class FailingMemMgr : public WEX::IWexMemMgr {
public:
    void* Allocate(uint64_t size) override {
        ++m_nAllocations;
        if (RefuseRequest()) {
            return nullptr;
        }
        void* block = std::malloc(size);
        if (block != nullptr) {
            ++m_nLiveBlocks;
            m_lastSize = size;
        }
        return block;
    }

    void Free(void* block) override {
        if (block == nullptr) {
            return;
        }
        ++m_nFrees;
        --m_nLiveBlocks;
        m_lastSize = 0;
        std::free(block);
    }

    void* Reallocate(void* block, uint64_t size) override {
        ++m_nReallocations;
        if (RefuseRequest()) {
            return nullptr;
        }
        void* moved = std::realloc(block, size);
        if (moved != nullptr) {
            m_nLiveBlocks += block == nullptr ? 1 : 0;
            m_lastSize = size;
        }
        return moved;
    }

    // Like the C heap manager: the size of the last successful request.
    uint64_t GetSize(void*) override { return m_lastSize; }

    // n = 1 refuses the very next request; 0 cancels a pending refusal.
    void FailNth(uint64_t n) { m_nFailAt = n == 0 ? 0 : Requests() + n; }
    void FailAll(bool fail = true) { m_fFailAll = fail; }

    // Calls, refused ones included.
    uint64_t Allocations() const { return m_nAllocations; }
    uint64_t Reallocations() const { return m_nReallocations; }
    uint64_t Requests() const { return m_nAllocations + m_nReallocations; }
    uint64_t Frees() const { return m_nFrees; }
    // Blocks handed out and not yet freed.
    int64_t LiveBlocks() const { return m_nLiveBlocks; }

private:
    bool RefuseRequest() const { return m_fFailAll || Requests() == m_nFailAt; }

    uint64_t m_nAllocations = 0;
    uint64_t m_nReallocations = 0;
    uint64_t m_nFrees = 0;
    int64_t m_nLiveBlocks = 0;
    uint64_t m_lastSize = 0;
    uint64_t m_nFailAt = 0;
    bool m_fFailAll = false;
};

}  // namespace wextest
