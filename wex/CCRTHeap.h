// IWexMemMgr over malloc, free and realloc.
#pragma once

#include <atomic>

#include "wex/IWexMemMgr.h"

namespace WEX {

class CCRTHeap : public IWexMemMgr {
public:
    void* Allocate(uint64_t size) override;
    void Free(void* block) override;
    void* Reallocate(void* block, uint64_t size) override;
    // The size recorded by the last Allocate or Reallocate, whatever block is given.
    uint64_t GetSize(void* block) override;

private:
    // Every thread's allocations pass through here; the record itself needs no order.
    std::atomic<uint64_t> m_lastSize{0};
};

extern CCRTHeap g_heapmgr;

}  // namespace WEX
