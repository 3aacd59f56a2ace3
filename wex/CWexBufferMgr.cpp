#include "wex/CWexBufferMgr.h"

#include <cstring>

#include "wex/CCRTHeap.h"

namespace WEX {

constinit CWexBufferMgr g_bufmgr{&g_heapmgr};
constinit IWexBufferMgr* _wexBufferManager = &g_bufmgr;

namespace {

// The count plus the terminating zero, rounded up to a multiple of 8 (so at most 2^31, and
// the allocated length, one less, always fits); 0 for a negative count.
int64_t RoundedLength(int32_t nChars) {
    return nChars < 0 ? 0 : (static_cast<int64_t>(nChars) + 8) & ~int64_t{7};
}

uint64_t BlockSize(int64_t rounded, int32_t nCharSize) {
    return sizeof(CBufferData) + static_cast<uint64_t>(nCharSize) * static_cast<uint64_t>(rounded);
}

}  // namespace

CBufferData* CWexBufferMgr::Allocate(int32_t nChars, int32_t nCharSize) {
    const int64_t rounded = RoundedLength(nChars);
    if (rounded == 0 || nCharSize <= 0) {
        return nullptr;
    }
    auto* pData = static_cast<CBufferData*>(m_pMemMgr->Allocate(BlockSize(rounded, nCharSize)));
    if (pData == nullptr) {
        return nullptr;
    }
    pData->m_pBufferMgr = this;
    pData->m_nRefs = 1;
    pData->m_nAllocLength = static_cast<int32_t>(rounded - 1);
    pData->m_nDataLength = 0;
    std::memset(pData->data(), 0, static_cast<size_t>(nCharSize));
    return pData;
}

void CWexBufferMgr::Free(CBufferData* pData) {
    // The empty buffer is shared by every string of every thread; should its plain count
    // ever be brought down, its static block must still never reach the heap.
    if (pData != &m_nil.header) {
        m_pMemMgr->Free(pData);
    }
}

CBufferData* CWexBufferMgr::Reallocate(CBufferData* pData, int32_t nChars, int32_t nCharSize) {
    const int64_t rounded = RoundedLength(nChars);
    if (rounded == 0 || nCharSize <= 0) {
        return nullptr;
    }
    auto* pNew =
        static_cast<CBufferData*>(m_pMemMgr->Reallocate(pData, BlockSize(rounded, nCharSize)));
    if (pNew == nullptr) {
        return nullptr;
    }
    pNew->m_nAllocLength = static_cast<int32_t>(rounded - 1);
    return pNew;
}

CBufferData* CWexBufferMgr::GetNilBuffer() {
    m_nil.header.AddRef();
    return &m_nil.header;
}

IWexBufferMgr* CWexBufferMgr::Clone() {
    return this;
}

}  // namespace WEX
