// Buffer manager over an IWexMemMgr; copies of its buffers always share them.
#pragma once

#include "wex/IWexBufferMgr.h"
#include "wex/IWexMemMgr.h"

namespace WEX {

class CWexBufferMgr : public IWexBufferMgr {
public:
    // constexpr so that the process-wide instance needs no start-up code.
    explicit constexpr CWexBufferMgr(IWexMemMgr* pMemMgr) noexcept
        : m_pMemMgr(pMemMgr), m_nil{{this, 0, 0, 2}, {'\0'}} {}
    CWexBufferMgr(const CWexBufferMgr&) = delete;
    CWexBufferMgr& operator=(const CWexBufferMgr&) = delete;

    CBufferData* Allocate(int32_t nChars, int32_t nCharSize) override;
    void Free(CBufferData* pData) override;
    CBufferData* Reallocate(CBufferData* pData, int32_t nChars, int32_t nCharSize) override;
    CBufferData* GetNilBuffer() override;
    IWexBufferMgr* Clone() override;

private:
    // The empty buffer: a header directly followed by one zero character. Its count starts
    // at 2, so releases alone never bring it to the point of being freed.
    struct NilBuffer {
        CBufferData header;
        char text[1];
    };

    IWexMemMgr* m_pMemMgr;
    NilBuffer m_nil;
};

extern CWexBufferMgr g_bufmgr;

}  // namespace WEX
