// Buffer manager interface: allocates string buffers and owns the shared empty buffer.
#pragma once

#include <cstdint>

#include "wex/CBufferData.h"

namespace WEX {

class IWexBufferMgr {
public:
    virtual ~IWexBufferMgr() = default;
    // Room for at least nChars characters of nCharSize bytes each, plus the terminating
    // zero; null on failure. None of these throws.
    virtual CBufferData* Allocate(int32_t nChars, int32_t nCharSize) = 0;
    virtual void Free(CBufferData* pData) = 0;
    // Null on failure, and the old buffer is then untouched.
    virtual CBufferData* Reallocate(CBufferData* pData, int32_t nChars, int32_t nCharSize) = 0;
    // The shared empty buffer, with one more reference.
    virtual CBufferData* GetNilBuffer() = 0;
    // The manager that copies of this manager's buffers are to use.
    virtual IWexBufferMgr* Clone() = 0;
};

// The default buffer manager of all strings.
extern IWexBufferMgr* _wexBufferManager;

}  // namespace WEX
