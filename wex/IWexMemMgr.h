// Memory manager interface that buffers and map node blocks are taken from.
#pragma once

#include <cstdint>

namespace WEX {

class IWexMemMgr {
public:
    virtual ~IWexMemMgr() = default;
    // Each returns null on failure; none throws.
    virtual void* Allocate(uint64_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual void* Reallocate(void* block, uint64_t size) = 0;
    virtual uint64_t GetSize(void* block) = 0;
};

// The default memory manager, over the C heap.
extern IWexMemMgr* _wexMemoryManager;

}  // namespace WEX
