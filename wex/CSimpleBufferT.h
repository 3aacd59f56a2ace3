// Reference-counted character buffer with copy-on-write. The object holds one pointer, to
// its text; the buffer header lies directly in front of it, so the text can go to any C
// interface as it is. An empty string points at its manager's shared empty buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "wex/CBufferData.h"
#include "wex/CWexException.h"
#include "wex/IWexBufferMgr.h"

namespace WEX {

template <typename T>
class CSimpleBufferT {
public:
    // ReleaseBufferSetLength: characters between the old and a larger new length become zero.
    static constexpr uint32_t kZeroNewCharacters = 0x40;

    explicit CSimpleBufferT(IWexBufferMgr* pMgr) noexcept { Attach(pMgr->GetNilBuffer()); }

    // Exactly nLength characters, zero characters among them included.
    CSimpleBufferT(const T* pch, int32_t nLength, IWexBufferMgr* pMgr) {
        if (nLength < 0 || (pch == nullptr && nLength != 0) || pMgr == nullptr) {
            WexThrow(WEX_E_INVALIDARG);
        }
        if (nLength == 0) {
            Attach(pMgr->GetNilBuffer());
            return;
        }
        CBufferData* pData = AllocateOrThrow(pMgr, nLength);
        std::memcpy(pData->data(), pch, CharBytes(nLength));
        Attach(pData);
        SetDataLength(nLength);
    }

    CSimpleBufferT(const CSimpleBufferT& src) { Attach(CloneData(src.GetData())); }

    // The source is left empty, on the empty buffer of its manager.
    CSimpleBufferT(CSimpleBufferT&& src) noexcept : m_pszData(src.m_pszData) {
        src.Attach(GetData()->m_pBufferMgr->GetNilBuffer());
    }

    CSimpleBufferT& operator=(const CSimpleBufferT& src) {
        CBufferData* pNew = CloneData(src.GetData());
        GetData()->Release();
        Attach(pNew);
        return *this;
    }

    CSimpleBufferT& operator=(CSimpleBufferT&& src) noexcept {
        if (this != &src) {
            CBufferData* pNil = src.GetData()->m_pBufferMgr->GetNilBuffer();
            GetData()->Release();
            m_pszData = src.m_pszData;
            src.Attach(pNil);
        }
        return *this;
    }

    ~CSimpleBufferT() { GetData()->Release(); }

    int32_t GetLength() const noexcept { return GetData()->m_nDataLength; }
    int32_t GetAllocLength() const noexcept { return GetData()->m_nAllocLength; }
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    const T* GetString() const noexcept { return m_pszData; }
    operator const T*() const noexcept { return m_pszData; }
    IWexBufferMgr* GetManager() const noexcept { return GetData()->m_pBufferMgr; }
    CBufferData* GetData() const noexcept { return reinterpret_cast<CBufferData*>(m_pszData) - 1; }

    // Replaces the text; the characters may lie inside this string's own text.
    void SetCBuffer(const T* pch, int32_t nLength) {
        if (nLength == 0) {
            Empty();
            return;
        }
        const size_t nOffset = OwnTextOffset(pch, nLength);
        T* pBuffer = PrepareWrite(nLength);
        if (nOffset != kNotOwnText) {
            std::memmove(pBuffer, pBuffer + nOffset, CharBytes(nLength));
        } else {
            std::memcpy(pBuffer, pch, CharBytes(nLength));
        }
        ReleaseBufferSetLength(nLength, 0);
    }

    // Appends nLength characters; they may lie inside this string's own text.
    template <typename TChar>
    void AppendT(const TChar* pch, int32_t nLength) {
        static_assert(sizeof(TChar) == sizeof(T));
        if (nLength == 0) {
            return;
        }
        const T* pSource = reinterpret_cast<const T*>(pch);
        const size_t nOffset = OwnTextOffset(pSource, nLength);
        const int32_t nOldLength = GetLength();
        const int64_t nNewLength = int64_t{nOldLength} + nLength;
        if (nNewLength > std::numeric_limits<int32_t>::max()) {
            WexThrow(WEX_E_INVALIDARG);
        }
        T* pBuffer = PrepareWrite(static_cast<int32_t>(nNewLength));
        std::memcpy(pBuffer + nOldLength, nOffset != kNotOwnText ? pBuffer + nOffset : pSource,
                    CharBytes(nLength));
        SetDataLength(static_cast<int32_t>(nNewLength));
    }

    // Shortens the text to nLength characters, at most the current length.
    void Truncate(int32_t nLength) {
        if (nLength < 0 || nLength > GetLength()) {
            WexThrow(WEX_E_INVALIDARG);
        }
        PrepareWrite(nLength);
        ReleaseBufferSetLength(nLength, 0);
    }

    // Sets the length after the text was written through a writable pointer.
    void ReleaseBufferSetLength(int32_t nLength, uint32_t dwFlags) {
        if (nLength < 0 || nLength > GetAllocLength()) {
            WexThrow(WEX_E_INVALIDARG);
        }
        // A shared buffer is never written, even when no writable pointer was taken.
        if (GetData()->IsShared()) {
            Fork(nLength);
        }
        const int32_t nOldLength = GetLength();
        SetDataLength(nLength);
        if ((dwFlags & kZeroNewCharacters) != 0 && nLength > nOldLength) {
            std::memset(m_pszData + nOldLength, 0, CharBytes(nLength - nOldLength));
        }
    }

    void Empty() noexcept {
        CBufferData* pData = GetData();
        if (pData->m_nDataLength == 0) {
            return;
        }
        if (pData->IsLocked()) {
            // Whoever locked it still writes through its pointer: keep the buffer.
            SetDataLength(0);
            return;
        }
        IWexBufferMgr* pMgr = pData->m_pBufferMgr;
        pData->Release();
        Attach(pMgr->GetNilBuffer());
    }

    // A writable pointer to the text, the buffer private first.
    T* GetBuffer() {
        if (GetData()->IsShared()) {
            Fork(GetLength());
        }
        return m_pszData;
    }

    // A writable pointer with room for at least nMinLength characters.
    T* GetBuffer(int32_t nMinLength) {
        if (nMinLength < 0) {
            WexThrow(WEX_E_INVALIDARG);
        }
        return PrepareWrite(nMinLength);
    }

    T* GetBufferSetLength(int32_t nLength) {
        T* pBuffer = GetBuffer(nLength);
        ReleaseBufferSetLength(nLength, 0);
        return pBuffer;
    }

    // nNewLength -1: the text ends at its first zero (or at the allocated length).
    void ReleaseBuffer(int32_t nNewLength = -1) {
        if (nNewLength == -1) {
            const T* pEnd = std::char_traits<T>::find(m_pszData, GetAllocLength(), T{});
            nNewLength =
                pEnd == nullptr ? GetAllocLength() : static_cast<int32_t>(pEnd - m_pszData);
        }
        ReleaseBufferSetLength(nNewLength, 0);
    }

    // A locked buffer is never shared: copies of the string get their own.
    T* LockBuffer() {
        T* pBuffer = GetBuffer();
        GetData()->Lock();
        return pBuffer;
    }

    void UnlockBuffer() noexcept {
        if (GetData()->IsLocked()) {
            GetData()->Unlock();
        }
    }

protected:
    static size_t CharBytes(int32_t nChars) noexcept {
        return sizeof(T) * static_cast<size_t>(nChars);
    }

    // Makes the buffer private and large enough for nLength characters, when it is not.
    T* PrepareWrite(int32_t nLength) {
        const CBufferData* pData = GetData();
        if (nLength > pData->m_nAllocLength || pData->IsShared()) {
            PrepareWrite2(nLength);
        }
        return m_pszData;
    }

    void PrepareWrite2(int32_t nLength) {
        const CBufferData* pData = GetData();
        if (nLength < pData->m_nDataLength) {
            nLength = pData->m_nDataLength;
        }
        if (pData->IsShared()) {
            Fork(nLength);
            return;
        }
        const int32_t nAlloc = pData->m_nAllocLength;
        if (nAlloc >= nLength) {
            return;
        }
        // Doubling up to 1024 characters, then steps of 1024, keep repeated appends cheap.
        int64_t nNewLength = nAlloc > 1024 ? int64_t{nAlloc} + 1024 : int64_t{nAlloc} * 2;
        if (nNewLength < nLength) {
            nNewLength = nLength;
        }
        Reallocate(static_cast<int32_t>(
            std::min<int64_t>(nNewLength, std::numeric_limits<int32_t>::max())));
    }

    // Moves the text into a private buffer with room for nLength characters.
    void Fork(int32_t nLength) {
        CBufferData* pOld = GetData();
        CBufferData* pNew = AllocateOrThrow(pOld->m_pBufferMgr->Clone(), nLength);
        const int32_t nCopy = std::min(pOld->m_nDataLength, nLength);
        std::memcpy(pNew->data(), m_pszData, CharBytes(nCopy));
        pOld->Release();
        Attach(pNew);
        SetDataLength(nCopy);
    }

    void Reallocate(int32_t nLength) {
        CBufferData* pOld = GetData();
        CBufferData* pNew = pOld->m_pBufferMgr->Reallocate(pOld, nLength, sizeof(T));
        if (pNew == nullptr) {
            WexThrow(WEX_E_OUTOFMEMORY);
        }
        Attach(pNew);
    }

    // The buffer a copy of a string is to use: the same one when its manager allows, else a
    // private copy (always for a locked buffer).
    static CBufferData* CloneData(CBufferData* pData) {
        IWexBufferMgr* pClone = pData->m_pBufferMgr->Clone();
        if (!pData->IsLocked() && pClone == pData->m_pBufferMgr) {
            pData->AddRef();
            return pData;
        }
        CBufferData* pNew = AllocateOrThrow(pClone, pData->m_nDataLength);
        std::memcpy(pNew->data(), pData->data(), CharBytes(pData->m_nDataLength + 1));
        pNew->m_nDataLength = pData->m_nDataLength;
        return pNew;
    }

private:
    static CBufferData* AllocateOrThrow(IWexBufferMgr* pMgr, int32_t nLength) {
        CBufferData* pData = pMgr->Allocate(nLength, sizeof(T));
        if (pData == nullptr) {
            WexThrow(WEX_E_OUTOFMEMORY);
        }
        return pData;
    }

    static constexpr size_t kNotOwnText = std::numeric_limits<size_t>::max();

    // Validates characters to be written into this string and finds where they lie in its
    // own text, which the write may move; kNotOwnText when they lie elsewhere. Characters
    // from the own text must end inside it.
    size_t OwnTextOffset(const T* pch, int32_t nLength) const {
        if (nLength < 0 || pch == nullptr) {
            WexThrow(WEX_E_INVALIDARG);
        }
        const uintptr_t nBytes =
            reinterpret_cast<uintptr_t>(pch) - reinterpret_cast<uintptr_t>(m_pszData);
        const size_t nOffset = nBytes / sizeof(T);
        const auto nTextLength = static_cast<size_t>(GetLength());
        if (nOffset > nTextLength) {
            return kNotOwnText;
        }
        if (nOffset + static_cast<size_t>(nLength) > nTextLength) {
            WexThrow(WEX_E_INVALIDARG);
        }
        return nOffset;
    }

    void Attach(CBufferData* pData) noexcept { m_pszData = static_cast<T*>(pData->data()); }

    void SetDataLength(int32_t nLength) noexcept {
        GetData()->m_nDataLength = nLength;
        m_pszData[nLength] = T{};
    }

    T* m_pszData;
};

}  // namespace WEX
