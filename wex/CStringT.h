// The library's string: a CSimpleStringT whose buffers come from the traits' default
// manager unless one is given, with the text operations the system uses.
#pragma once

#include <string>

#include "wex/CSimpleStringT.h"
#include "wex/ChTraitsEx.h"
#include "wex/StrTraitWEX.h"

namespace WEX {

template <typename BaseType, typename StringTraits>
class CStringT : public CSimpleStringT<BaseType> {
    using Base = CSimpleStringT<BaseType>;

public:
    CStringT() noexcept : Base(StringTraits::GetDefaultManager()) {}
    explicit CStringT(IWexBufferMgr* pMgr) noexcept : Base(pMgr) {}

    // A null or empty text allocates nothing.
    CStringT(const BaseType* psz, IWexBufferMgr* pMgr = StringTraits::GetDefaultManager())
        : Base(pMgr) {
        this->SetString(psz);
    }

    // Exactly nLength characters, zero characters among them included.
    CStringT(const BaseType* pch, int32_t nLength,
             IWexBufferMgr* pMgr = StringTraits::GetDefaultManager())
        : Base(pch, nLength, pMgr) {}

    CStringT& operator=(const BaseType* psz) {
        this->SetString(psz);
        return *this;
    }

    CStringT& operator+=(const BaseType* psz) {
        this->Append(psz);
        return *this;
    }

    CStringT& operator+=(const CStringT& str) {
        this->Append(str);
        return *this;
    }

    // Cuts the run of white space in front of the first zero character, which ends the text
    // for this purpose: a run before an embedded zero is cut with everything behind it.
    CStringT& TrimRight() {
        const BaseType* pszText = this->GetString();
        const BaseType* pszEnd = pszText + std::char_traits<BaseType>::length(pszText);
        const BaseType* pszRun = pszEnd;
        while (pszRun != pszText && StringTraits::IsSpace(pszRun[-1])) {
            --pszRun;
        }
        if (pszRun != pszEnd) {
            this->Truncate(static_cast<int32_t>(pszRun - pszText));
        }
        return *this;
    }

    friend bool operator==(const CStringT& left, const CStringT& right) noexcept {
        return left.Equals(right.GetString(), right.GetLength());
    }

    // A null text equals the empty string.
    friend bool operator==(const CStringT& left, const BaseType* psz) {
        return left.Equals(psz, Base::StringLength(psz));
    }
};

using CStringA = CStringT<char, StrTraitWEX<char, ChTraitsEx<char>>>;

}  // namespace WEX
