// The plugged keys by slot id. The list owns its items.
//
// First/Next iterate with the list's own cursor, so only one caller at a time may use them.
// A read-only list is iterated with begin()/end() instead, each iterator with its own
// position, so any number of readers can walk the same list at once.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/TokenService.h"
#include "token/CMivraTokenItem.h"
#include "wex/wexcoll.h"

class CMivraTokenList {
    using Map = WEX::CWexMap<unsigned int, void*>;

public:
    class ConstIterator {
    public:
        ConstIterator() = default;
        ConstIterator(const Map* pMap, WEX::POSITION pos);
        const CMivraTokenItem& operator*() const { return *m_pItem; }
        const CMivraTokenItem* operator->() const { return m_pItem; }
        ConstIterator& operator++();
        bool operator==(const ConstIterator& other) const { return m_pItem == other.m_pItem; }

    private:
        const Map* m_pMap = nullptr;
        WEX::POSITION m_next = nullptr;
        const CMivraTokenItem* m_pItem = nullptr;
    };

    CMivraTokenList() = default;
    // Deep copy that iterates in the same order (as long as the list never held more
    // than 38 keys, the map's first growth).
    CMivraTokenList(const CMivraTokenList& other);
    CMivraTokenList& operator=(const CMivraTokenList&) = delete;
    virtual ~CMivraTokenList();

    CMivraTokenItem* First();
    CMivraTokenItem* Next();
    ConstIterator begin() const;
    ConstIterator end() const { return ConstIterator(); }
    uint64_t GetCount() const { return m_mapTokenList.GetCount(); }

    // Why a plugged key is missing from the list: the token service's result for the slot
    // list (slot id 0) or for a key whose information could not be read.
    struct Fault {
        uint32_t slotID;
        uint32_t result;
    };
    const std::vector<Fault>& GetFaults() const { return m_faults; }
    // Replaces the slot's fault; Add, Remove and RemoveAll drop it.
    void SetFault(uint32_t slotID, uint32_t result);
    bool HasFault(uint32_t slotID) const;

    CMivraTokenItem* Lookup(uint32_t slotID);
    const CMivraTokenItem* Lookup(uint32_t slotID) const;
    // Replaces (destroys) any item stored under key.
    CMivraTokenItem* Add(uint32_t key, uint32_t slotID, const _S_DEV_CONFIG* pDevConfig);
    void Remove(uint32_t slotID);
    void RemoveAll();

private:
    void DropFault(uint32_t slotID);

    WEX::POSITION m_pos = nullptr;
    Map m_mapTokenList;
    std::vector<Fault> m_faults;
};
