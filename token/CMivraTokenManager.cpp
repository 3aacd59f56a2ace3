#include "token/CMivraTokenManager.h"

#include <algorithm>
#include <mutex>

#include "token/CMivraListReader.h"
#include "token/CP11Inter.h"
#include "token/ITokenService.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

constexpr uint32_t kSlotModeZEDA = 1;
constexpr uint32_t kSlotModeCerts = 0;
// First room for slot ids. QuerySlots doubles it up to kMaxSlots: 10, 20, 40 and so on to 10 << 7
// = 1280.
constexpr uint64_t kSlotQueryCapacity = 10;
// Keys beyond this many are not listed.
constexpr uint64_t kMaxSlots = kSlotQueryCapacity << 7;
constexpr size_t kNameListSize = 5120;
constexpr size_t kPubKeySize = 4096;
constexpr size_t kCertSize = 32768;
constexpr size_t kCertListSize = 10240;
constexpr uint32_t kShortFormKeySpec = 1;

// On failure the returned structure has no meaning, so callers must test *pResult before they use
// it.
_S_DEV_CONFIG ReadTokenInfo(uint32_t slotID, uint32_t* pResult) {
    _S_DEV_CONFIG devConfig = {};
    *pResult = ITokenService::Current().GetTokenInfo(slotID, &devConfig);
    return devConfig;
}

// A view, not a copy: dwDataLen starts as the room available and the callee overwrites it with the
// length written. Resizing the vector makes the view stale.
tag_H_DATA DataOf(std::vector<uint8_t>& buffer) {
    return tag_H_DATA{buffer.data(), static_cast<uint32_t>(buffer.size())};
}

// The cast is needed because tag_H_DATA has no const form. Pass the result only to calls that read
// the bytes.
tag_H_DATA DataOf(std::span<const uint8_t> bytes) {
    return tag_H_DATA{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
}

// The length is passed along because names cut out of a list have no terminating zero.
WEX::CStringA NameOf(std::span<const uint8_t> bytes) {
    return WEX::CStringA(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<int32_t>(bytes.size()));
}

// The bytes a producer wrote; nothing when it claims more than the buffer holds.
std::span<const uint8_t> Written(const std::vector<uint8_t>& buffer, uint32_t length) {
    // For the 32768-byte certificate area, a length of 1200 gives the first 1200 bytes, while
    // 40000 gives an empty span and not a cut-off certificate.
    return length <= buffer.size() ? std::span(buffer.data(), length) : std::span<const uint8_t>();
}

}  // namespace

// The vectors are sized, not just reserved, because their size() is the capacity told to the
// producers.
CMivraTokenManager::LoadBuffers::LoadBuffers()
    : names(kNameListSize), pubKey(kPubKeySize), cert(kCertSize), certList(kCertListSize) {}

// Starts with an empty list, so GetTokenList and LookupTokenItem have a snapshot to work on before
// the first load.
CMivraTokenManager::CMivraTokenManager() : m_snapshot(std::make_shared<const CMivraTokenList>()) {}

// Only the pointer is replaced. Readers that hold the former snapshot keep it alive until they let
// go.
const CMivraTokenManager::TokenListPtr& CMivraTokenManager::Publish() {
    m_snapshot = std::make_shared<const CMivraTokenList>(m_ToKenList);
    return m_snapshot;
}

std::vector<uint32_t> CMivraTokenManager::QuerySlots(uint32_t mode, uint32_t* pResult) {
    for (uint64_t capacity = kSlotQueryCapacity;; capacity *= 2) {
        std::vector<uint64_t> slots(capacity);
        uint64_t count = capacity;
        *pResult = ITokenService::Current().GetSlotList(mode, slots.data(), &count);
        if (*pResult != 0) {
            return {};
        }
        // A completely filled answer may have been cut short, so it is not accepted below the
        // limit. With exactly 10 keys the first round returns 10 of 10, the second 10 of 20, and
        // only the second is used. At 1280 the answer is taken as it is.
        if (count < capacity || capacity >= kMaxSlots) {
            std::vector<uint32_t> slotIDs;
            // The smaller value keeps the loop inside the vector if the service reports more slots
            // than it had room for.
            for (uint64_t i = 0; i < std::min(count, capacity); ++i) {
                slotIDs.push_back(static_cast<uint32_t>(slots[i]));
            }
            return slotIDs;
        }
    }
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::LoadTokenList_ZEDA() {
    std::lock_guard lock(tokenSection);
    // Cleared before the query, so a failed query publishes an empty list with the fault under
    // slot 0 and no keys from the former load.
    m_ToKenList.RemoveAll();
    uint32_t rv = 0;
    const std::vector<uint32_t> slots = QuerySlots(kSlotModeZEDA, &rv);
    if (rv != 0) {
        m_ToKenList.SetFault(0, rv);
        return Publish();
    }
    WEX_TRACE(&WEX::wexTraceGeneral, 3, "LoadTokenList_ZEDA dwTokenCount %d",
              static_cast<int>(slots.size()));
    if (slots.empty()) {
        return Publish();
    }
    // One set of areas serves all keys of the load. The lambda may hold it by reference because
    // AddKeys runs the loader before it returns.
    LoadBuffers buffers;
    AddKeys(slots, [&buffers](CMivraTokenItem* pItem, CP11Inter& inter) {
        LoadKeyEntries_ZEDA(pItem, inter, buffers);
    });
    return Publish();
}

void CMivraTokenManager::AddKeys(const std::vector<uint32_t>& slots,
                                 const EntryLoader& loadEntries) {
    // Slot 0 keeps the constructor from opening a session. Init then binds the module once, and
    // the same object moves from key to key.
    CP11Inter inter(0);
    (void)inter.Init(ITokenService::Current().ModulePath().c_str());
    for (const uint32_t slotID : slots) {
        uint32_t rv = 0;
        const _S_DEV_CONFIG devConfig = ReadTokenInfo(slotID, &rv);
        if (rv != 0) {
            NoteUnreadable(slotID, rv);
            continue;
        }
        CMivraTokenItem* pItem = m_ToKenList.Add(slotID, slotID, &devConfig);
        // The check matters: a failed OpenSession leaves the session of the previous key in place,
        // and loading anyway would file that key's entries under this one. The item stays listed
        // without entries.
        if (inter.OpenSession(slotID) == 0) {
            loadEntries(pItem, inter);
        }
    }
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::AddTokenList_ZEDA(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    // A listed key is not read again here; LoadTokenListWithSlotID_ZEDA is the way to refresh one.
    if (m_ToKenList.Lookup(slotID) != nullptr) {
        return m_snapshot;
    }
    LoadBuffers buffers;
    return PublishAdded(AddKey_ZEDA(slotID, buffers), slotID);
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::LoadTokenListWithSlotID_ZEDA(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    // Slot id 0 stands for the slot list itself in the faults, so it is not loaded as a key.
    if (slotID == 0) {
        return m_snapshot;
    }
    LoadBuffers buffers;
    return PublishAdded(AddKey_ZEDA(slotID, buffers), slotID);
}

// The item is added before the session is opened, so true means that the key is listed, not that
// it has entries.
bool CMivraTokenManager::AddKey_ZEDA(uint32_t slotID, LoadBuffers& buffers) {
    uint32_t rv = 0;
    const _S_DEV_CONFIG devConfig = ReadTokenInfo(slotID, &rv);
    if (rv != 0) {
        NoteUnreadable(slotID, rv);
        return false;
    }
    CMivraTokenItem* pItem = m_ToKenList.Add(slotID, slotID, &devConfig);
    CP11Inter inter(0);
    (void)inter.Init(ITokenService::Current().ModulePath().c_str());
    if (inter.OpenSession(slotID) == 0) {
        LoadKeyEntries_ZEDA(pItem, inter, buffers);
    }
    return true;
}

void CMivraTokenManager::LoadKeyEntries_ZEDA(CMivraTokenItem* pItem, CP11Inter& inter,
                                             LoadBuffers& buffers) {
    // A standard module is listed by its PKCS#11 objects, so the container walk below is skipped
    // entirely.
    if (ITokenService::Current().IsStandard()) {
        LoadStandardEntries(pItem, inter);
        return;
    }
    // The area is shared between keys, so the names of the one before are wiped first.
    std::fill(buffers.names.begin(), buffers.names.end(), 0);
    uint32_t namesLen = static_cast<uint32_t>(buffers.names.size());
    if (inter.EnumNames(buffers.names.data(), &namesLen) != 0) {
        return;
    }
    CMivraListReader names(Written(buffers.names, namesLen));
    std::span<const uint8_t> name;
    while (names.NextLengthPrefixed(&name)) {
        // A container can hold a pair under either key spec, so each name gives zero, one or two
        // entries. AddKeyPairEntry skips a spec for which the state cannot be read.
        for (const uint8_t keySpec : {1, 2}) {
            AddKeyPairEntry(pItem, inter, DataOf(name), keySpec, buffers);
        }
    }
    // Comes after the container walk, and the check for clearing comes last, when the item has all
    // its entries.
    AddOutsideKeyPairs(pItem, inter);
    pItem->CheckTokenNeedClear();
}

void CMivraTokenManager::AddKeyPairEntry(CMivraTokenItem* pItem, CP11Inter& inter,
                                         const tag_H_DATA& name, uint8_t keySpec,
                                         LoadBuffers& buffers) {
    uint32_t vendorByte = 0;
    uint32_t algorithm = 0;
    uint32_t vendorNumber = 0;
    std::fill(buffers.cert.begin(), buffers.cert.end(), 0);
    // Both views carry the full area sizes into GetContainerState and the actual lengths out of
    // it.
    tag_H_DATA pubKey = DataOf(buffers.pubKey);
    tag_H_DATA cert = DataOf(buffers.cert);
    if (inter.GetContainerState(&name, keySpec, &vendorByte, &algorithm, &vendorNumber, &pubKey,
                                &cert) != 0) {
        return;
    }
    const std::span<const uint8_t> pubKeyBytes = Written(buffers.pubKey, pubKey.dwDataLen);
    const std::span<const uint8_t> certBytes = Written(buffers.cert, cert.dwDataLen);
    // A pair without a usable certificate is still listed, with no certificate bytes and a final
    // argument of 0.
    pItem->AddCertItem(NameOf(std::span(name.pbData, name.dwDataLen)), keySpec, certBytes.data(),
                       static_cast<uint32_t>(certBytes.size()), pubKeyBytes.data(),
                       static_cast<uint32_t>(pubKeyBytes.size()), vendorByte, algorithm,
                       vendorNumber, certBytes.empty() ? 0 : 1);
}

const CMivraTokenManager::TokenListPtr& CMivraTokenManager::PublishAdded(bool added,
                                                                         uint32_t slotID) {
    // A failed read adds no item but may leave a fault, which readers must see too. For a key that
    // was pulled and has no earlier fault, the current snapshot is returned.
    return added || m_ToKenList.HasFault(slotID) ? Publish() : m_snapshot;
}

void CMivraTokenManager::NoteUnreadable(uint32_t slotID, uint32_t result) {
    // A key pulled meanwhile is not missing; its removal follows.
    if (result != TOKEN_ERR_REMOVED) {
        // Listed from an earlier read, it would contradict the line that says it is not.
        m_ToKenList.Remove(slotID);
        m_ToKenList.SetFault(slotID, result);
    }
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::RemoveTokenList(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    // A slot known only by its fault counts as present, since Remove drops the fault and readers
    // need a snapshot without it.
    if (m_ToKenList.Lookup(slotID) == nullptr && !m_ToKenList.HasFault(slotID)) {
        return m_snapshot;
    }
    m_ToKenList.Remove(slotID);
    return Publish();
}

CMivraTokenManager::TokenItemPtr CMivraTokenManager::LookupTokenItem(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    const CMivraTokenItem* pItem = m_snapshot->Lookup(slotID);
    // The pointer refers to the item but owns the whole snapshot. The search therefore goes
    // through m_snapshot, not m_ToKenList, whose items can be destroyed by the next load.
    return pItem != nullptr ? TokenItemPtr(m_snapshot, pItem) : nullptr;
}

uint32_t CMivraTokenManager::LoadTokenInfo(const CMivraTokenItem* pItem) {
    std::lock_guard lock(tokenSection);
    if (pItem == nullptr) {
        return kErrNoItem;
    }
    _S_DEV_CONFIG devConfig = {};
    devConfig.dwSize = sizeof(_S_DEV_CONFIG);
    const uint32_t rv = ITokenService::Current().GetTokenInfo(pItem->GetSlotID(), &devConfig);
    // The caller's item may come from an older snapshot, so the list's own item is found by slot
    // id. If the key has left the list meanwhile, nothing is published and the service's result is
    // still returned.
    CMivraTokenItem* pOwn = m_ToKenList.Lookup(pItem->GetSlotID());
    if (rv == 0 && pOwn != nullptr) {
        pOwn->GetTokenInfo()->m_devConfig = devConfig;
        Publish();
    }
    return rv;
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::GetTokenList() {
    std::lock_guard lock(tokenSection);
    return m_snapshot;
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::LoadTokenList() {
    std::lock_guard lock(tokenSection);
    m_ToKenList.RemoveAll();
    uint32_t rv = 0;
    const std::vector<uint32_t> slots = QuerySlots(kSlotModeCerts, &rv);
    if (rv != 0) {
        m_ToKenList.SetFault(0, rv);
    }
    if (rv != 0 || slots.empty()) {
        return Publish();
    }
    WEX_TRACE(&g_MivraToolTrace, 3, "LoadTokenList dwTokenCount %d",
              static_cast<int>(slots.size()));
    LoadBuffers buffers;
    // A failed name listing ends the key's load, but an empty one does not: certificates are then
    // still looked for.
    const CertLoadRules rules = {true, false, true};
    AddKeys(slots, [&buffers, &rules](CMivraTokenItem* pItem, CP11Inter& inter) {
        LoadCertEntries(pItem, inter, rules, buffers);
    });
    return Publish();
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::LoadTokenListWithSlotID(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    if (slotID == 0) {
        return m_snapshot;
    }
    LoadBuffers buffers;
    // A failed name listing is first turned into length 0 and then stopped by bNamesMustExist, so
    // failed and empty listings both leave the key without entries.
    return PublishAdded(AddKey(slotID, {false, true, true}, buffers), slotID);
}

CMivraTokenManager::TokenListPtr CMivraTokenManager::AddTokenList(uint32_t slotID) {
    std::lock_guard lock(tokenSection);
    if (m_ToKenList.Lookup(slotID) != nullptr) {
        return m_snapshot;
    }
    LoadBuffers buffers;
    // With all rules off, certificates are read even if the names cannot be listed, and the key is
    // not marked for clearing.
    return PublishAdded(AddKey(slotID, {false, false, false}, buffers), slotID);
}

bool CMivraTokenManager::AddKey(uint32_t slotID, const CertLoadRules& rules, LoadBuffers& buffers) {
    uint32_t rv = 0;
    const _S_DEV_CONFIG devConfig = ReadTokenInfo(slotID, &rv);
    if (rv != 0) {
        NoteUnreadable(slotID, rv);
        return false;
    }
    CMivraTokenItem* pItem = m_ToKenList.Add(slotID, slotID, &devConfig);
    // A new object for this key alone, so a failed open cannot leave another key's session behind
    // as it could in AddKeys.
    CP11Inter inter(0);
    (void)inter.Init(ITokenService::Current().ModulePath().c_str());
    (void)inter.OpenSession(slotID);
    LoadCertEntries(pItem, inter, rules, buffers);
    return true;
}

void CMivraTokenManager::LoadCertEntries(CMivraTokenItem* pItem, CP11Inter& inter,
                                         const CertLoadRules& rules, LoadBuffers& buffers) {
    std::fill(buffers.names.begin(), buffers.names.end(), 0);
    uint32_t namesLen = static_cast<uint32_t>(buffers.names.size());
    if (inter.EnumNames(buffers.names.data(), &namesLen) != 0) {
        if (rules.bNamesMustSucceed) {
            return;
        }
        // After a failure the reported length means nothing, so the key counts as having no
        // containers.
        namesLen = 0;
    }
    if (rules.bNamesMustExist && namesLen == 0) {
        return;
    }
    // The certificates' names are written over the container names.
    tag_H_DATA certNames = DataOf(buffers.names);
    tag_H_DATA certs = DataOf(buffers.certList);
    if (ListCertificates(inter, &certNames, &certs, buffers) != 0) {
        return;
    }
    // namesLen still holds the length of the container list, although its bytes have been
    // overwritten. Equal lengths leave the mark untouched.
    if (rules.bMarkNeedClear && namesLen != certNames.dwDataLen) {
        pItem->GetTokenInfo()->m_bNeedClear = true;
    }
    // The spans are taken from the vectors only now, because ListCertificates may have moved their
    // storage.
    AddCertEntries(pItem, inter, Written(buffers.names, certNames.dwDataLen),
                   Written(buffers.certList, certs.dwDataLen));
}

// There is one retry at most. If the second call again finds too little room, its code goes back
// and the key gets no entries.
uint32_t CMivraTokenManager::ListCertificates(CP11Inter& inter, tag_H_DATA* pNames,
                                              tag_H_DATA* pCerts, LoadBuffers& buffers) {
    uint32_t rv = inter.GetMivraCerts(pNames, pCerts);
    if (rv != CKR_BUFFER_TOO_SMALL) {
        return rv;
    }
    // The producer told the room it needs: once more with that much.
    buffers.names.resize(std::max<size_t>(buffers.names.size(), pNames->dwDataLen));
    // The areas only grow: a need of 15000 bytes raises 10240 to 15000, while a need of 300
    // changes nothing. Resizing can move the storage, so both views are made anew before the
    // retry.
    buffers.certList.resize(std::max<size_t>(buffers.certList.size(), pCerts->dwDataLen));
    *pNames = DataOf(buffers.names);
    *pCerts = DataOf(buffers.certList);
    return inter.GetMivraCerts(pNames, pCerts);
}

void CMivraTokenManager::AddCertEntries(CMivraTokenItem* pItem, CP11Inter& inter,
                                        std::span<const uint8_t> certNames,
                                        std::span<const uint8_t> certs) {
    CMivraListReader names(certNames);
    CMivraListReader ders(certs);
    uint8_t keySpec = 0;
    std::span<const uint8_t> name;
    std::span<const uint8_t> der;
    // The two lists run in step, the nth name belonging to the nth certificate, and the loop ends
    // with the shorter one.
    while (names.NextCertName(&keySpec, &name) && ders.NextLengthPrefixed(&der)) {
        const tag_H_DATA nameData = DataOf(name);
        // Either key spec will do, and 1 is asked only when 2 fails. The null outputs show that
        // only the result code counts.
        const bool bValid = inter.GetPubKeyInfo(&nameData, 2, nullptr, nullptr) == 0 ||
                            inter.GetPubKeyInfo(&nameData, 1, nullptr, nullptr) == 0;
        pItem->AddCertItem(NameOf(name), kShortFormKeySpec, der.data(),
                           static_cast<uint32_t>(der.size()), bValid ? 1 : 0);
    }
}

CMivraTokenManager::StandardObjects CMivraTokenManager::ListKeys(CP11Inter& inter) {
    StandardObjects keys;
    StandardObjects publicKeys;
    // Private keys show only after a login; the public half of a pair shows always.
    (void)inter.ListStandardObjects(CKO_PRIVATE_KEY, &keys);
    (void)inter.ListStandardObjects(CKO_PUBLIC_KEY, &publicKeys);
    // Private keys stay in front, so a search by CKA_ID meets the private half first when both are
    // visible. A failed listing just contributes nothing.
    keys.insert(keys.end(), std::make_move_iterator(publicKeys.begin()),
                std::make_move_iterator(publicKeys.end()));
    return keys;
}

void CMivraTokenManager::LoadStandardEntries(CMivraTokenItem* pItem, CP11Inter& inter) {
    StandardObjects certs;
    uint32_t rv = inter.ListStandardObjects(CKO_CERTIFICATE, &certs);
    // A module that sees a changed card only now closes the sessions it had, the one just
    // opened too (OpenSC does, in its wait for slot events): once more on a new session.
    if ((rv == CKR_SESSION_HANDLE_INVALID || rv == CKR_SESSION_CLOSED) &&
        inter.OpenSession(pItem->GetSlotID()) == 0) {
        certs.clear();
        rv = inter.ListStandardObjects(CKO_CERTIFICATE, &certs);
    }
    if (rv != 0) {
        return;
    }
    const StandardObjects keys = ListKeys(inter);
    for (const CP11Inter::StandardObject& cert : certs) {
        const auto key = std::find_if(keys.begin(), keys.end(), [&cert](const auto& key) {
            return !cert.id.empty() && key.id == cert.id;
        });
        const uint32_t algorithm = key != keys.end() ? key->algorithm : CP11Inter::kAlgorithmRSA;
        pItem->AddCertItem(NameOf(cert.id), kShortFormKeySpec, cert.value.data(),
                           static_cast<uint32_t>(cert.value.size()), nullptr, 0, 0, algorithm, 0,
                           1);
    }
    AddStrayKeyPairs(pItem, certs, keys, kShortFormKeySpec);
    pItem->CheckTokenNeedClear();
}

void CMivraTokenManager::AddOutsideKeyPairs(CMivraTokenItem* pItem, CP11Inter& inter) {
    StandardObjects certs;
    if (inter.ListStandardObjects(CKO_CERTIFICATE, &certs) != 0) {
        return;
    }
    StandardObjects keys = ListKeys(inter);
    // Keys inside containers were already handled by name in LoadKeyEntries_ZEDA and would
    // otherwise appear twice.
    std::erase_if(keys, [](const CP11Inter::StandardObject& key) { return key.bInContainer; });
    AddStrayKeyPairs(pItem, certs, keys, CMivraTokenItem::kKeySpecOutsideContainer);
}

void CMivraTokenManager::AddStrayKeyPairs(CMivraTokenItem* pItem, const StandardObjects& certs,
                                          const StandardObjects& keys, uint32_t keySpec) {
    std::vector<std::vector<uint8_t>> stray;
    for (const CP11Inter::StandardObject& key : keys) {
        const bool certified = std::any_of(certs.begin(), certs.end(),
                                           [&key](const auto& cert) { return cert.id == key.id; });
        if (!key.id.empty() && !certified &&
            std::find(stray.begin(), stray.end(), key.id) == stray.end()) {
            stray.push_back(key.id);
            pItem->AddCertItem(NameOf(key.id), keySpec, nullptr, 0, nullptr, 0, 0, key.algorithm, 0,
                               0);
        }
    }
}
