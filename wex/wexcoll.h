// The library's collections: a chained hash map whose bin counts come from a fixed table of
// primes, with nodes taken ten at a time from the default memory manager.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <type_traits>

#include "wex/CElementTraits.h"
#include "wex/CTraceFileAndLineInfo.h"
#include "wex/CWexException.h"
#include "wex/CWexPlex.h"
#include "wex/IWexMemMgr.h"

namespace WEX {

// An iteration position: opaque to callers, null after the last entry.
struct __POSITION;
using POSITION = __POSITION*;

namespace detail {

constexpr bool IsPrime(uint64_t n) {
    if (n < 2 || n % 2 == 0) {
        return n == 2;
    }
    for (uint64_t divisor = 3; divisor <= n / divisor; divisor += 2) {
        if (n % divisor == 0) {
            return false;
        }
    }
    return true;
}

__extension__ typedef unsigned __int128 UInt128;

// The smallest prime p above 2^(exponent/3). Compared as p^3 > 2^exponent so that no
// fractional power is ever rounded.
constexpr uint32_t SmallestPrimeAboveCubeRootOfPow2(unsigned exponent) {
    const UInt128 power = UInt128{1} << exponent;
    uint64_t low = 1;
    uint64_t high = uint64_t{1} << (exponent / 3 + 1);  // high^3 > 2^exponent
    while (low < high) {
        const uint64_t mid = low + (high - low) / 2;
        if (UInt128{mid} * mid * mid > power) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    while (!IsPrime(low)) {
        ++low;
    }
    return static_cast<uint32_t>(low);
}

constexpr size_t kBinCountSteps = 60;

// The i-th bin count is the smallest prime above 2^(4 + i/3), so the table grows by about a
// quarter per step; the end marker stops the walk.
consteval std::array<uint32_t, kBinCountSteps + 1> MakeBinCounts() {
    std::array<uint32_t, kBinCountSteps + 1> counts{};
    for (unsigned i = 0; i < kBinCountSteps; ++i) {
        counts[i] = SmallestPrimeAboveCubeRootOfPow2(12 + i);
    }
    counts[kBinCountSteps] = UINT32_MAX;
    return counts;
}

}  // namespace detail

template <typename K, typename V, class KTraits = CElementTraits<K>,
          class VTraits = CElementTraits<V>>
class CWexMap {
public:
    using KINARGTYPE = typename KTraits::INARGTYPE;
    using VINARGTYPE = typename VTraits::INARGTYPE;
    using VOUTARGTYPE = typename VTraits::OUTARGTYPE;

    // The bin counts a resize may choose from, ending with UINT32_MAX.
    static constexpr std::array<uint32_t, detail::kBinCountSteps + 1> s_anPrimes =
        detail::MakeBinCounts();

    CWexMap() noexcept { SetRehashThresholds(); }
    ~CWexMap() { RemoveAll(); }
    CWexMap(const CWexMap&) = delete;
    CWexMap& operator=(const CWexMap&) = delete;

    uint64_t GetCount() const noexcept { return m_nElements; }
    uint32_t GetBinCount() const noexcept { return m_nBins; }

    // Stores value under key, replacing the value of an existing entry. Throws
    // CWexException(WEX_E_OUTOFMEMORY) with the map unchanged when a bin array or a node
    // block cannot be had.
    POSITION SetAt(KINARGTYPE key, VINARGTYPE value) {
        const uint32_t nHash = KTraits::Hash(key);
        const uint32_t iBin = nHash % m_nBins;
        CNode* node = Find(key, iBin, nHash);
        if (node == nullptr) {
            node = CreateNode(key, iBin, nHash);
        }
        node->m_value = value;
        return reinterpret_cast<POSITION>(node);
    }

    bool Lookup(KINARGTYPE key, VOUTARGTYPE value) const noexcept {
        const uint32_t nHash = KTraits::Hash(key);
        const CNode* node = Find(key, nHash % m_nBins, nHash);
        if (node == nullptr) {
            return false;
        }
        value = node->m_value;
        return true;
    }

    bool RemoveKey(KINARGTYPE key) noexcept {
        if (m_ppBins == nullptr) {
            return false;
        }
        const uint32_t nHash = KTraits::Hash(key);
        CNode** ppLink = &m_ppBins[nHash % m_nBins];
        for (CNode* node = *ppLink; node != nullptr; ppLink = &node->m_pNext, node = *ppLink) {
            if (Matches(node, key, nHash)) {
                *ppLink = node->m_pNext;
                FreeNode(node);
                return true;
            }
        }
        return false;
    }

    // Leaves the map without bins or node blocks; the bin count stays for the next insertion.
    void RemoveAll() noexcept {
        ++m_nLockCount;  // no resizing while the nodes go
        for (uint32_t iBin = 0; m_ppBins != nullptr && iBin < m_nBins; ++iBin) {
            CNode* next = nullptr;
            for (CNode* node = m_ppBins[iBin]; node != nullptr; node = next) {
                next = node->m_pNext;
                FreeNode(node);
            }
        }
        FreeBins();
        m_nElements = 0;
        FreeBlocks();
        --m_nLockCount;
    }

    // Entries come by ascending bin, each bin's chain from its head. The map must not change
    // during an iteration.
    POSITION GetStartPosition() const noexcept {
        if (m_nElements == 0) {
            return nullptr;
        }
        return reinterpret_cast<POSITION>(FirstNodeFrom(0));
    }

    V GetNextValue(POSITION& pos) const noexcept {
        const CNode* node = reinterpret_cast<const CNode*>(pos);
        const CNode* next = node->m_pNext;
        if (next == nullptr) {
            next = FirstNodeFrom(node->m_nHash % m_nBins + 1);
        }
        pos = reinterpret_cast<POSITION>(const_cast<CNode*>(next));
        return node->m_value;
    }

private:
    struct CNode {
        K m_key;
        V m_value;
        CNode* m_pNext;
        uint32_t m_nHash;
    };
    // Nodes are raw slots of a block, reused through the free list without construction.
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>);
    static_assert(alignof(CNode) <= alignof(CWexPlex));

    // The key is tested first: it shares the node's first cache line with the link, which a
    // miss reads next, while the hash may lie on the following line.
    static bool Matches(const CNode* node, KINARGTYPE key, uint32_t nHash) noexcept {
        return KTraits::CompareElements(node->m_key, key) && node->m_nHash == nHash;
    }

    CNode* Find(KINARGTYPE key, uint32_t iBin, uint32_t nHash) const noexcept {
        if (m_ppBins == nullptr) {
            return nullptr;
        }
        for (CNode* node = m_ppBins[iBin]; node != nullptr; node = node->m_pNext) {
            if (Matches(node, key, nHash)) {
                return node;
            }
        }
        return nullptr;
    }

    CNode* FirstNodeFrom(uint32_t iBin) const noexcept {
        for (; iBin < m_nBins; ++iBin) {
            if (m_ppBins[iBin] != nullptr) {
                return m_ppBins[iBin];
            }
        }
        return nullptr;
    }

    uint32_t PickSize(uint64_t nElements) const noexcept {
        const float fEstimate = static_cast<float>(nElements) / m_fOptimalLoad;
        const uint64_t nEstimate =
            fEstimate >= 4294967296.0f ? UINT32_MAX : static_cast<uint64_t>(fEstimate);
        const auto pSize = std::find_if(s_anPrimes.begin(), s_anPrimes.end(),
                                        [nEstimate](uint32_t n) { return n >= nEstimate; });
        return *pSize == UINT32_MAX ? static_cast<uint32_t>(nEstimate) : *pSize;
    }

    void SetRehashThresholds() noexcept {
        const float fBins = static_cast<float>(m_nBins);
        m_nHiRehashThreshold = static_cast<uint64_t>(m_fHiThreshold * fBins);
        m_nLoRehashThreshold = static_cast<uint64_t>(m_fLoThreshold * fBins);
        if (m_nLoRehashThreshold < 17) {
            m_nLoRehashThreshold = 0;
        }
    }

    static CNode** AllocateBins(uint32_t nBins) noexcept {
        auto** ppBins = static_cast<CNode**>(
            _wexMemoryManager->Allocate(static_cast<uint64_t>(nBins) * sizeof(CNode*)));
        if (ppBins != nullptr) {
            std::fill_n(ppBins, nBins, nullptr);
        }
        return ppBins;
    }

    void FreeBins() noexcept {
        if (m_ppBins != nullptr) {
            _wexMemoryManager->Free(m_ppBins);
            m_ppBins = nullptr;
        }
    }

    void FreeBlocks() noexcept {
        m_pFree = nullptr;
        if (m_pBlocks != nullptr) {
            m_pBlocks->FreeDataChain();
            m_pBlocks = nullptr;
        }
    }

    // The first insertion after construction or RemoveAll gets the bins at the kept count.
    void InitHashTable() {
        m_ppBins = AllocateBins(m_nBins);
        if (m_ppBins == nullptr) {
            WexThrow(WEX_E_OUTOFMEMORY);
        }
    }

    // Relinks every node, without copying, into the bin count chosen for the entry count.
    // Resizing only keeps chains short: when the new array cannot be had, the old bins stay
    // and the next insertion or removal past a threshold tries again.
    void Rehash() noexcept {
        const uint32_t nBins = PickSize(m_nElements);
        if (nBins == m_nBins) {
            return;
        }
        WEX_TRACE(&wexTraceGeneral, 7, "CWexMap::Rehash: %u bins\n", nBins);
        CNode** ppBins = AllocateBins(nBins);
        if (ppBins == nullptr) {
            return;
        }
        for (uint32_t iBin = 0; iBin < m_nBins; ++iBin) {
            CNode* next = nullptr;
            for (CNode* node = m_ppBins[iBin]; node != nullptr; node = next) {
                next = node->m_pNext;
                const uint32_t iNewBin = node->m_nHash % nBins;
                node->m_pNext = ppBins[iNewBin];
                ppBins[iNewBin] = node;
            }
        }
        FreeBins();
        m_ppBins = ppBins;
        m_nBins = nBins;
        SetRehashThresholds();
    }

    CNode* CreateNode(KINARGTYPE key, uint32_t iBin, uint32_t nHash) {
        if (m_ppBins != nullptr) {
            return NewNode(key, iBin, nHash);
        }
        InitHashTable();
        try {
            return NewNode(key, iBin, nHash);
        } catch (const CWexException&) {
            FreeBins();  // the map had no bins before this call
            throw;
        }
    }

    CNode* NewNode(KINARGTYPE key, uint32_t iBin, uint32_t nHash) {
        if (m_pFree == nullptr) {
            AddBlock();
        }
        CNode* node = m_pFree;
        m_pFree = node->m_pNext;
        node->m_key = key;
        node->m_nHash = nHash;
        ++m_nElements;
        node->m_pNext = m_ppBins[iBin];
        m_ppBins[iBin] = node;
        if (m_nElements > m_nHiRehashThreshold && m_nLockCount == 0) {
            // The entry stays even without memory for the bigger array: the old bins hold it,
            // only with longer chains.
            Rehash();
        }
        return node;
    }

    // Puts a new block's nodes on the free list, the block's first node in front.
    void AddBlock() {
        CWexPlex* block = CWexPlex::Create(m_pBlocks, m_nBlockSize, sizeof(CNode));
        if (block == nullptr) {
            WexThrow(WEX_E_OUTOFMEMORY);
        }
        CNode* nodes = static_cast<CNode*>(block->data());
        for (uint32_t i = m_nBlockSize; i-- > 0;) {
            CNode* node = ::new (&nodes[i]) CNode;
            node->m_pNext = m_pFree;
            m_pFree = node;
        }
    }

    void FreeNode(CNode* node) noexcept {
        node->m_pNext = m_pFree;
        m_pFree = node;
        --m_nElements;
        if (m_nElements < m_nLoRehashThreshold && m_nLockCount == 0) {
            // A removal never fails: without memory for the smaller array the old one stays.
            Rehash();
        }
        if (m_nElements == 0) {
            FreeBlocks();
        }
    }

    CNode** m_ppBins = nullptr;
    uint64_t m_nElements = 0;
    uint32_t m_nBins = 17;
    float m_fOptimalLoad = 0.75f;
    float m_fLoThreshold = 0.25f;
    float m_fHiThreshold = 2.25f;
    uint64_t m_nHiRehashThreshold = 0;
    uint64_t m_nLoRehashThreshold = 0;
    uint32_t m_nLockCount = 0;
    uint32_t m_nBlockSize = 10;
    CWexPlex* m_pBlocks = nullptr;
    CNode* m_pFree = nullptr;
};

}  // namespace WEX
