// Owns the list of plugged keys and rebuilds it from the token service and the PKCS#11
// module. Every method holds tokenSection for its whole run; no method calls another.
//
// Readers never see the manager's own list. After each change the manager publishes a
// snapshot: a deep copy of the list, built under the lock and never changed afterwards (an
// operation that changes nothing returns the current one). The list-returning methods
// return the current snapshot, and LookupTokenItem an item that shares ownership of its
// snapshot. So a reader (the main window walking the keys, or a handler blocked in a modal
// dialog) keeps a whole, unchanging list and live items for as long as it holds the
// pointers, while reloads run on other threads; it sees a reload only by asking again.
// LoadTokenInfo too publishes a new snapshot and leaves the caller's item as it was.
//
// Snapshots may be read from several threads at once: they are iterated with begin()/end(),
// each iterator with its own position; names have locked buffers, so copying one never
// touches a shared count; deletions on an item work on the key by slot id.
//
// A key whose session or listing fails is listed with fewer or no entries; a key whose
// information cannot be read is left out and named in the list's faults, as is a failed
// slot query. A load is never aborted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "token/CMivraTokenItem.h"
#include "token/CMivraTokenList.h"
#include "token/CP11Inter.h"
#include "wex/CCriticalSection.h"

class CMivraTokenManager {
public:
    using TokenListPtr = std::shared_ptr<const CMivraTokenList>;
    using TokenItemPtr = std::shared_ptr<const CMivraTokenItem>;

    // Code of LoadTokenInfo for a null item.
    static constexpr uint32_t kErrNoItem = 0xE011FFFF;

    CMivraTokenManager();
    virtual ~CMivraTokenManager() = default;
    CMivraTokenManager(const CMivraTokenManager&) = delete;
    CMivraTokenManager& operator=(const CMivraTokenManager&) = delete;

    // Key pairs found by container name and key spec, one full-form entry each.
    TokenListPtr LoadTokenList_ZEDA();
    TokenListPtr AddTokenList_ZEDA(uint32_t slotID);
    TokenListPtr LoadTokenListWithSlotID_ZEDA(uint32_t slotID);
    TokenListPtr RemoveTokenList(uint32_t slotID);
    // Null when the slot is not listed.
    TokenItemPtr LookupTokenItem(uint32_t slotID);
    // Rereads the token information of the listed key with pItem's slot id and publishes
    // it; pItem itself does not change. Returns the token service's result.
    uint32_t LoadTokenInfo(const CMivraTokenItem* pItem);
    TokenListPtr GetTokenList();
    // Certificates found on the key, one short-form entry each.
    TokenListPtr LoadTokenList();
    TokenListPtr LoadTokenListWithSlotID(uint32_t slotID);
    TokenListPtr AddTokenList(uint32_t slotID);

private:
    // Areas of one load; the certificate list grows when the key asks for more.
    struct LoadBuffers {
        std::vector<uint8_t> names;
        std::vector<uint8_t> pubKey;
        std::vector<uint8_t> cert;
        std::vector<uint8_t> certList;
        LoadBuffers();
    };

    // What a certificate load checks before it builds entries.
    struct CertLoadRules {
        bool bNamesMustSucceed;  // a failed name listing leaves the key without entries
        bool bNamesMustExist;    // an empty name list leaves the key without entries
        bool bMarkNeedClear;     // containers without certificates mark the key
    };

    // Slot ids of the plugged keys; asks again with more room while the answer fills it.
    static std::vector<uint32_t> QuerySlots(uint32_t mode, uint32_t* pResult);
    // Adds each slot's item with its token information (read or not), and its entries where
    // a session opens.
    using EntryLoader = std::function<void(CMivraTokenItem* pItem, CP11Inter& inter)>;
    void AddKeys(const std::vector<uint32_t>& slots, const EntryLoader& loadEntries);
    // Add slotID's item when its token information can be read, then its entries; false
    // when nothing was added.
    bool AddKey_ZEDA(uint32_t slotID, LoadBuffers& buffers);
    bool AddKey(uint32_t slotID, const CertLoadRules& rules, LoadBuffers& buffers);
    // A new snapshot when the slot's key was added or named as unreadable; the caller holds
    // the lock.
    const TokenListPtr& PublishAdded(bool added, uint32_t slotID);
    // Names the slot in the list's faults, unless its key was pulled.
    void NoteUnreadable(uint32_t slotID, uint32_t result);
    static void LoadKeyEntries_ZEDA(CMivraTokenItem* pItem, CP11Inter& inter, LoadBuffers& buffers);
    using StandardObjects = std::vector<CP11Inter::StandardObject>;
    // Tokens of a standard module: one entry per certificate, and one per key pair whose
    // CKA_ID no certificate has.
    static void LoadStandardEntries(CMivraTokenItem* pItem, CP11Inter& inter);
    // Key pairs that a standard client made on the maker's key outside any container and
    // that no certificate has: entries of key spec kKeySpecOutsideContainer, cleared by
    // Clean Up.
    static void AddOutsideKeyPairs(CMivraTokenItem* pItem, CP11Inter& inter);
    // Private and public keys.
    static StandardObjects ListKeys(CP11Inter& inter);
    // An invalid entry for each CKA_ID of keys that no certificate has.
    static void AddStrayKeyPairs(CMivraTokenItem* pItem, const StandardObjects& certs,
                                 const StandardObjects& keys, uint32_t keySpec);
    static void AddKeyPairEntry(CMivraTokenItem* pItem, CP11Inter& inter, const tag_H_DATA& name,
                                uint8_t keySpec, LoadBuffers& buffers);
    static void LoadCertEntries(CMivraTokenItem* pItem, CP11Inter& inter,
                                const CertLoadRules& rules, LoadBuffers& buffers);
    static uint32_t ListCertificates(CP11Inter& inter, tag_H_DATA* pNames, tag_H_DATA* pCerts,
                                     LoadBuffers& buffers);
    static void AddCertEntries(CMivraTokenItem* pItem, CP11Inter& inter,
                               std::span<const uint8_t> certNames, std::span<const uint8_t> certs);
    // Replaces the snapshot by a copy of the list; the caller holds the lock.
    const TokenListPtr& Publish();

    CMivraTokenList m_ToKenList;
    TokenListPtr m_snapshot;
    // Declared last so that it goes first, before the list.
    WEX::CCriticalSection tokenSection;
};
