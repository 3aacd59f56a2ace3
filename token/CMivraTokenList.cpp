/*
 * Owns the items of the plugged keys in a map of raw pointers and keeps beside it a list of fault
 * results, one at most for a slot. Add and Remove drop the slot's fault, while SetFault leaves an
 * item where it is. First and Next share the cursor m_pos, so only one such walk can run at a
 * time; a ConstIterator carries its own position.
 */
#include "token/CMivraTokenList.h"

#include <algorithm>
#include <memory>
#include <vector>

CMivraTokenList::ConstIterator::ConstIterator(const Map* pMap, WEX::POSITION pos)
    : m_pMap(pMap), m_next(pos) {
    // m_next runs one step ahead of m_pItem, so this first step loads the first item, or null for
    // a null position.
    ++*this;
}

CMivraTokenList::ConstIterator& CMivraTokenList::ConstIterator::operator++() {
    // GetNextValue moves m_next on by itself.
    m_pItem = m_next != nullptr ? static_cast<const CMivraTokenItem*>(m_pMap->GetNextValue(m_next))
                                : nullptr;
    return *this;
}

CMivraTokenList::CMivraTokenList(const CMivraTokenList& other) : m_faults(other.m_faults) {
    // Inserted last to first: within a bin the latest insertion comes first, so the copy
    // keeps the order of the original.
    std::vector<const CMivraTokenItem*> items;
    for (const CMivraTokenItem& item : other) {
        items.push_back(&item);
    }
    try {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            auto copy = std::make_unique<CMivraTokenItem>(**it);
            // The copy is stored under its slot id, and copy gives up ownership only once the map
            // has it. If a later step throws, the catch block frees the stored ones, as no
            // destructor will run.
            m_mapTokenList.SetAt((*it)->GetSlotID(), copy.get());
            copy.release();
        }
    } catch (...) {
        RemoveAll();
        throw;
    }
}

CMivraTokenList::~CMivraTokenList() {
    RemoveAll();
}

CMivraTokenItem* CMivraTokenList::First() {
    m_pos = m_mapTokenList.GetStartPosition();
    return Next();
}

CMivraTokenItem* CMivraTokenList::Next() {
    if (m_pos == nullptr) {
        return nullptr;
    }
    return static_cast<CMivraTokenItem*>(m_mapTokenList.GetNextValue(m_pos));
}

CMivraTokenList::ConstIterator CMivraTokenList::begin() const {
    return ConstIterator(&m_mapTokenList, m_mapTokenList.GetStartPosition());
}

CMivraTokenItem* CMivraTokenList::Lookup(uint32_t slotID) {
    void* item = nullptr;
    return m_mapTokenList.Lookup(slotID, item) ? static_cast<CMivraTokenItem*>(item) : nullptr;
}

const CMivraTokenItem* CMivraTokenList::Lookup(uint32_t slotID) const {
    void* item = nullptr;
    return m_mapTokenList.Lookup(slotID, item) ? static_cast<const CMivraTokenItem*>(item)
                                               : nullptr;
}

CMivraTokenItem* CMivraTokenList::Add(uint32_t key, uint32_t slotID,
                                      const _S_DEV_CONFIG* pDevConfig) {
    // Built before anything changes: if this throws, the fault and the old item are still there.
    auto item = std::make_unique<CMivraTokenItem>(
        slotID, pDevConfig != nullptr ? *pDevConfig : _S_DEV_CONFIG{});
    DropFault(slotID);
    void* old = nullptr;
    const bool bReplace = m_mapTokenList.Lookup(key, old);
    // Replacing a value allocates nothing, so the old item goes only once the new one is in.
    m_mapTokenList.SetAt(key, item.get());
    // Pointers to the old item handed out earlier become invalid here.
    if (bReplace) {
        delete static_cast<CMivraTokenItem*>(old);
    }
    return item.release();
}

void CMivraTokenList::Remove(uint32_t slotID) {
    DropFault(slotID);
    for (WEX::POSITION pos = m_mapTokenList.GetStartPosition(); pos != nullptr;) {
        // pos has already moved past the item when its slot id is compared.
        auto* item = static_cast<CMivraTokenItem*>(m_mapTokenList.GetNextValue(pos));
        if (item->GetSlotID() == slotID) {
            // Every caller stores an item under its own slot id.
            m_mapTokenList.RemoveKey(slotID);
            delete item;
            return;
        }
    }
}

void CMivraTokenList::RemoveAll() {
    for (WEX::POSITION pos = m_mapTokenList.GetStartPosition(); pos != nullptr;) {
        // The map knows only void pointers, so the items are deleted here before it is emptied.
        delete static_cast<CMivraTokenItem*>(m_mapTokenList.GetNextValue(pos));
    }
    m_mapTokenList.RemoveAll();
    // A Next call after this returns null instead of following a position in the emptied map.
    m_pos = nullptr;
    m_faults.clear();
}

void CMivraTokenList::SetFault(uint32_t slotID, uint32_t result) {
    // A second fault for a slot replaces the first.
    DropFault(slotID);
    m_faults.push_back({slotID, result});
}

bool CMivraTokenList::HasFault(uint32_t slotID) const {
    return std::any_of(m_faults.begin(), m_faults.end(),
                       [slotID](const Fault& fault) { return fault.slotID == slotID; });
}

void CMivraTokenList::DropFault(uint32_t slotID) {
    std::erase_if(m_faults, [slotID](const Fault& fault) { return fault.slotID == slotID; });
}
