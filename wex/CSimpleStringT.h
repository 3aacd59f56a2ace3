// The buffer with the operations on zero-terminated texts.
#pragma once

#include <cstring>
#include <limits>
#include <string>

#include "wex/CSimpleBufferT.h"

namespace WEX {

template <typename T>
class CSimpleStringT : public CSimpleBufferT<T> {
public:
    using CSimpleBufferT<T>::CSimpleBufferT;

    // A null text makes the string empty.
    void SetString(const T* psz) { this->SetCBuffer(psz, StringLength(psz)); }

    void Append(const T* psz) { this->AppendT(psz, StringLength(psz)); }
    void Append(const T* pch, int32_t nLength) { this->AppendT(pch, nLength); }
    void Append(const CSimpleStringT& str) { this->AppendT(str.GetString(), str.GetLength()); }

    // Equal lengths and characters; zero characters inside the texts count.
    bool Equals(const T* pch, int32_t nLength) const noexcept {
        return this->GetLength() == nLength &&
               std::char_traits<T>::compare(this->GetString(), pch, nLength) == 0;
    }

    // Length of a zero-terminated text, 0 for null; one too long for a string is invalid.
    static int32_t StringLength(const T* psz) {
        if (psz == nullptr) {
            return 0;
        }
        const size_t nLength = std::char_traits<T>::length(psz);
        if (nLength > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            WexThrow(WEX_E_INVALIDARG);
        }
        return static_cast<int32_t>(nLength);
    }
};

}  // namespace WEX
