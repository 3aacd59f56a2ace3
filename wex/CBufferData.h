// Header of every string buffer; the characters follow it in the same block.
#pragma once

#include <cstdint>

namespace WEX {

class IWexBufferMgr;

struct CBufferData {
    IWexBufferMgr* m_pBufferMgr;  // allocated the block and frees it
    int32_t m_nDataLength;        // characters in use, without the terminating zero
    int32_t m_nAllocLength;       // characters that fit, without the terminating zero
    int64_t m_nRefs;              // strings sharing the buffer; negative while locked

    void* data() noexcept { return this + 1; }

    bool IsLocked() const noexcept { return m_nRefs < 0; }
    bool IsShared() const noexcept { return m_nRefs > 1; }
    // The shared empty buffer is the only one that holds no character. Every empty string of
    // every thread points at it, so its count is never changed: it stays shared (writes fork)
    // and is never freed, and threads never race on it.
    bool IsNil() const noexcept { return m_nAllocLength == 0; }

    void AddRef() noexcept {
        if (!IsNil()) {
            ++m_nRefs;
        }
    }
    // The last owner (or the lock holder) hands the block back to its manager.
    void Release() noexcept;
    void Lock() noexcept { m_nRefs = -1; }
    void Unlock() noexcept { m_nRefs = 1; }
};

}  // namespace WEX
