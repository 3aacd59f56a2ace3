#include "token/CMivraTokenItem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "token/CMivraListReader.h"
#include "token/CMivraPinpad.h"
#include "token/CP11Inter.h"
#include "token/ChosenKey.h"
#include "token/ITokenService.h"
#include "token/PinPadGuard.h"

namespace {

constexpr uint32_t kNameListSize = 5120;

// The wrapper takes names as byte ranges it only reads.
tag_H_DATA DataOf(std::span<const uint8_t> bytes) {
    // The result only points at the caller's bytes, so the name or buffer behind it must outlive
    // each use.
    return tag_H_DATA{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
}

tag_H_DATA DataOf(const WEX::CStringA& name) {
    return DataOf(std::span(reinterpret_cast<const uint8_t*>(name.GetString()),
                            static_cast<size_t>(name.GetLength())));
}

std::span<const uint8_t> BytesOf(const tag_H_DATA& data) {
    return {data.pbData, data.dwDataLen};
}

bool SameBytes(std::span<const uint8_t> left, std::span<const uint8_t> right) {
    return std::ranges::equal(left, right);
}

// True when some entry of the certificate name list carries the name.
bool HasCertificate(std::span<const uint8_t> certNames, std::span<const uint8_t> name) {
    // Each call walks the list from its start. The key spec is read but not compared, so a
    // certificate of either key pair counts for the container.
    CMivraListReader reader(certNames);
    uint8_t keySpec = 0;
    std::span<const uint8_t> certName;
    while (reader.NextCertName(&keySpec, &certName)) {
        if (SameBytes(certName, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

CMivraTokenItem::CMivraTokenItem(uint32_t slotID, const _S_DEV_CONFIG& devConfig)
    : m_tokenInfo(devConfig), m_slotID(slotID) {}

CMivraTokenItem::CMivraTokenItem(const CMivraTokenItem& other)
    : m_tokenInfo(other.m_tokenInfo), m_slotID(other.m_slotID) {
    // A constructor that throws gets no destructor call, so the entries counted so far are deleted
    // here. That is why m_certCount is raised after each SetAt and not once at the end.
    try {
        for (uint32_t i = 1; i <= other.m_certCount; ++i) {
            m_mapCerts.SetAt(i, new CMivraCertItem(*other.GetCertItem(i)));
            m_certCount = i;
        }
    } catch (...) {
        DeleteCertItems();
        throw;
    }
}

CMivraTokenItem::~CMivraTokenItem() {
    DeleteCertItems();
}

void CMivraTokenItem::DeleteCertItems() {
    for (uint32_t i = 1; i <= m_certCount; ++i) {
        // The map stores plain void pointers and frees no entry, so each is deleted before the map
        // is emptied.
        delete GetCertItem(i);
    }
    m_mapCerts.RemoveAll();
    m_certCount = 0;
}

CMivraCertItem* CMivraTokenItem::AddCertItem(const WEX::CStringA& name, uint32_t keySpec,
                                             const uint8_t* pCert, uint32_t certLen, char bValid) {
    auto item = std::make_unique<CMivraCertItem>(name, keySpec, pCert, certLen, bValid);
    // Until SetAt has succeeded the entry belongs to item and the count is unchanged, so a throw
    // leaves the numbering without a gap.
    m_mapCerts.SetAt(m_certCount + 1, item.get());
    ++m_certCount;
    return item.release();
}

CMivraCertItem* CMivraTokenItem::AddCertItem(const WEX::CStringA& name, uint32_t keySpec,
                                             const uint8_t* pCert, uint32_t certLen,
                                             const uint8_t* pPubKey, uint32_t pubKeyLen,
                                             uint32_t vendorByte, uint32_t algorithm,
                                             uint32_t vendorNumber, char bValid) {
    auto item = std::make_unique<CMivraCertItem>(name, keySpec, pCert, certLen, pPubKey, pubKeyLen,
                                                 vendorByte, algorithm, vendorNumber, bValid);
    m_mapCerts.SetAt(m_certCount + 1, item.get());
    ++m_certCount;
    return item.release();
}

const CMivraCertItem* CMivraTokenItem::GetCertItem(uint32_t nIndex) const {
    void* item = nullptr;
    return m_mapCerts.Lookup(nIndex, item) ? static_cast<const CMivraCertItem*>(item) : nullptr;
}

uint32_t CMivraTokenItem::GetValidCertCount() const {
    uint32_t count = 0;
    for (uint32_t i = 1; i <= m_certCount; ++i) {
        const CMivraCertItem* item = GetCertItem(i);
        count += (item != nullptr && item->m_bValid != 0) ? 1 : 0;
    }
    return count;
}

void CMivraTokenItem::CheckTokenNeedClear() {
    // Three entries with two valid ones set the flag; a key without entries compares 0 with 0 and
    // does not need clearing.
    m_tokenInfo.m_bNeedClear = GetValidCertCount() != m_certCount;
}

uint32_t CMivraTokenItem::X_InputPasswd(uint32_t slotID, const _S_DEV_CONFIG* pDevConfig) {
    const _S_DEV_CONFIG devConfig = pDevConfig != nullptr ? *pDevConfig : _S_DEV_CONFIG{};
    CMivraPinpad pinpad;
    _S_PINPAD_PARAM& param = pinpad.Param();
    param.dwOperation = PINPAD_OP_VERIFY;
    param.bCaller = 1;
    param.dwSlotID = slotID;
    pinpad.DescribeKey(devConfig);
    const CMivraPinpad::HostRequest host = CMivraPinpad::GetHostRequest();
    param.bPurpose = host.purpose;
    pinpad.SetParam(PINPAD_PARAM_LANGUAGE,
                    host.language != 0 ? host.language : devConfig.appInfoRW.wPinpadLang);
    // The PIN goes only to the key the record was read from.
    const ChosenKey key(slotID, devConfig);
    const PinPadGuard guard(key);
    return MapPinpadResult(pinpad.InputPin(&PinPadGuard::Login));
}

// Codes without a case pass through unchanged, success and PINPAD_ERR_NO_ENTRY among them, so
// callers can compare the result with CKR_OK.
uint32_t CMivraTokenItem::MapPinpadResult(uint32_t code) {
    switch (code) {
        case TOKEN_ERR_REMOVED:
            return MIVRA_ERR_REMOVED;
        case TOKEN_ERR_DEVICE:
            return MIVRA_ERR_DEVICE;
        case TOKEN_ERR_CANCELLED:
            return MIVRA_ERR_USER_CANCELLED;
        default:
            return code;
    }
}

uint32_t CMivraTokenItem::MapDeleteResult(uint32_t rv) {
    switch (rv) {
        case CKR_OK:
            return CKR_OK;
        case CKR_DATA_INVALID:
            return MIVRA_ERR_NOT_FOUND;
        case CKR_DEVICE_ERROR:
            return MIVRA_ERR_DEVICE;
        case CKR_DEVICE_REMOVED:
            return MIVRA_ERR_REMOVED;
        case CKR_FUNCTION_CANCELED:
            return MIVRA_ERR_CANCELED;
        case CKR_PIN_INCORRECT:
            return MIVRA_ERR_PIN_INCORRECT;
        case CKR_PIN_LOCKED:
            return MIVRA_ERR_PIN_LOCKED;
        case CKR_SIGNATURE_INVALID:
            return MIVRA_ERR_SIGNATURE;
        case CKR_TOKEN_WRITE_PROTECTED:
            return MIVRA_ERR_WRITE_PROTECTED;
        case CP11Inter::kObjectKept:
            return MIVRA_ERR_KEPT;
        default:
            return MIVRA_ERR_FAILED;
    }
}

uint32_t CMivraTokenItem::OpenKey(CP11Inter& inter, uint32_t slotID, _S_DEV_CONFIG* pDevConfig) {
    uint32_t rv = inter.Init(ITokenService::Current().ModulePath().c_str());
    if (rv == CKR_OK) {
        rv = inter.OpenWriteSession(slotID);
    }
    if (rv == CKR_OK) {
        *pDevConfig = _S_DEV_CONFIG{};
        rv = inter.GetDeviceInfo(slotID, pDevConfig);
    }
    return rv;
}

CMivraTokenItem::PublicKeys CMivraTokenItem::FindPublicKeys(CP11Inter& inter,
                                                            const tag_H_DATA* name) {
    // With null outputs the query serves only as a test for existence. Any failure, whatever its
    // cause, counts as "no such key".
    return PublicKeys{inter.GetPubKeyInfo(name, 2, nullptr, nullptr) == CKR_OK,
                      inter.GetPubKeyInfo(name, 1, nullptr, nullptr) == CKR_OK};
}

uint32_t CMivraTokenItem::DeleteKeys(CP11Inter& inter, const tag_H_DATA* name, uint8_t keySpec,
                                     PublicKeys publicKeys, bool bWithPriKey) {
    // Removing a single pair needs a nonzero key spec and both public keys. A container that has
    // only the public key of spec 1 therefore goes through DeleteObject even when keySpec is 1.
    if (keySpec == 0 || !publicKeys.bSpec2 || !publicKeys.bSpec1) {
        return inter.DeleteObject(name, keySpec, 1);
    }
    const uint32_t rv = inter.DeleteKeyPair(name, keySpec, bWithPriKey ? 1 : 0);
    // The certificate goes only after its key pair. If the pair cannot be deleted, the certificate
    // is left alone and the pair's error is returned.
    return rv != CKR_OK ? rv : inter.DeleteCert(name, keySpec);
}

uint32_t CMivraTokenItem::DeleteCert(const WEX::CStringA& name, uint32_t slotID,
                                     uint32_t keySpec) const {
    CP11Inter inter(slotID);
    _S_DEV_CONFIG devConfig;
    uint32_t rv = OpenKey(inter, slotID, &devConfig);
    if (rv != CKR_OK) {
        return rv;
    }
    // Has to come before the narrowing to a byte below: kKeySpecOutsideContainer is 0x100, which
    // would there become 0 and stand for a whole container.
    if (ITokenService::Current().IsStandard() || keySpec == kKeySpecOutsideContainer) {
        return DeleteStandard(inter, name, slotID, devConfig);
    }
    const tag_H_DATA nameData = DataOf(name);
    const PublicKeys publicKeys = FindPublicKeys(inter, &nameData);
    // One public key of either spec is enough to require the PIN; with neither, the deletion goes
    // ahead without a dialog. A failed or cancelled entry ends the call before anything is
    // deleted.
    if (publicKeys.bSpec2 || publicKeys.bSpec1) {
        rv = X_InputPasswd(slotID, &devConfig);
        if (rv != CKR_OK) {
            return rv;
        }
    }
    // A key spec beyond a byte names no key pair: the whole container goes.
    const uint8_t spec = keySpec <= UINT8_MAX ? static_cast<uint8_t>(keySpec) : 0;
    // A keySpec of 0x101 arrives here as 0. Simply cutting it to a byte would have given 1, the
    // spec of a real key pair.
    return MapDeleteResult(DeleteKeys(inter, &nameData, spec, publicKeys, true));
}

uint32_t CMivraTokenItem::DeleteStandard(CP11Inter& inter, const WEX::CStringA& name,
                                         uint32_t slotID, const _S_DEV_CONFIG& devConfig) const {
    const tag_H_DATA id = DataOf(name);
    // The certificate this key lists under the name (the first, should several share it);
    // none: a key pair without a certificate.
    const CMivraCertItem* cert = nullptr;
    for (uint32_t i = 1; i <= m_certCount && cert == nullptr; ++i) {
        const CMivraCertItem* entry = GetCertItem(i);
        if (entry != nullptr && entry->m_bValid != 0 && entry->m_strName == name) {
            cert = entry;
        }
    }
    // With neither a listed certificate nor an id, nothing tells which object is meant.
    if (cert == nullptr && id.dwDataLen == 0) {
        return MIVRA_ERR_NOT_FOUND;
    }
    // Private keys are seen, and so deleted, only after the user's login.
    if (id.dwDataLen > 0) {
        const uint32_t rv = X_InputPasswd(slotID, &devConfig);
        if (rv != CKR_OK) {
            return rv;
        }
    }
    if (cert == nullptr) {
        // The flag is false only when DeleteCert came here because of kKeySpecOutsideContainer on
        // a token whose module is not a standard one.
        return MapDeleteResult(
            inter.DeleteStandardKeyPair(&id, ITokenService::Current().IsStandard()));
    }
    // Points into the list entry's own bytes. Together with the id, the value singles out one
    // certificate where several share a name.
    const tag_H_DATA der = {const_cast<uint8_t*>(cert->m_pCert.get()), cert->m_certLen};
    return MapDeleteResult(inter.DeleteStandardCert(&id, &der, true));
}

uint32_t CMivraTokenItem::DeleteSm2Cert(const _CSP_MULTI_CERTS_KEYID* pRequest,
                                        uint32_t /*dwSize*/) const {
    // An empty request succeeds before the key is opened, so no PIN dialog appears for it.
    if (pRequest == nullptr || pRequest->dwContainersLen == 0 ||
        pRequest->pbContainers == nullptr) {
        return CKR_OK;
    }
    CP11Inter inter(0);
    _S_DEV_CONFIG devConfig;
    uint32_t rv = OpenKey(inter, pRequest->dwSlotID, &devConfig);
    if (rv == CKR_OK) {
        // The PIN is asked for once, for all containers of the request, and without looking for
        // public keys first as DeleteCert does.
        rv = X_InputPasswd(pRequest->dwSlotID, &devConfig);
    }
    return rv != CKR_OK ? rv : DeleteSm2Containers(inter, *pRequest);
}

uint32_t CMivraTokenItem::DeleteSm2Containers(CP11Inter& inter,
                                              const _CSP_MULTI_CERTS_KEYID& request) {
    // The container entries bound every per-container array of the request.
    std::vector<std::span<const uint8_t>> names;
    std::span<const uint8_t> rest(request.pbContainers, request.dwContainersLen);
    // An entry is a length byte and then the name: 02 41 42 01 43 gives "AB" and "C". The length
    // must be smaller than what remains, since its own byte counts too; 03 41 42 ends the walk,
    // and the names before it are kept.
    while (!rest.empty() && rest[0] < rest.size()) {
        names.push_back(rest.subspan(1, rest[0]));
        rest = rest.subspan(1 + rest[0]);
    }
    size_t vendorBytes = 0;
    // Counts the bytes before the first zero, at most one per name: three names with 05 07 00 give
    // 2. The index is tested before the byte is read, and a null array gives 0.
    while (request.pbVendorBytes != nullptr && vendorBytes < names.size() &&
           request.pbVendorBytes[vendorBytes] != 0) {
        ++vendorBytes;
    }
    _S_TOKEN_PARAM_DATA announcement = {static_cast<uint32_t>(vendorBytes), request.pbVendorBytes};
    // Announced before the first deletion; if the service refuses, no container is touched.
    uint32_t rv = ITokenService::Current().ManTokenParam(
        request.dwSlotID, TOKEN_PARAM_MULTICERT_DELETE, &announcement);
    // Stops at the first failure. Containers deleted before it stay deleted, and the caller sees
    // only the error.
    for (size_t i = 0; rv == CKR_OK && i < names.size(); ++i) {
        const tag_H_DATA name = DataOf(names[i]);
        // Without key specs each container gets 0, which makes DeleteKeys remove it whole.
        // Otherwise the array must hold one byte for every name parsed above.
        const uint8_t keySpec = request.pbKeySpecs != nullptr ? request.pbKeySpecs[i] : 0;
        rv = DeleteKeys(inter, &name, keySpec, FindPublicKeys(inter, &name), false);
    }
    return rv;
}

uint32_t CMivraTokenItem::ClearToken(bool* pbNeedClear) const {
    CP11Inter inter(0);
    (void)inter.Init(ITokenService::Current().ModulePath().c_str());
    (void)inter.OpenWriteSession(m_slotID);
    std::vector<uint8_t> names(kNameListSize);
    std::vector<uint8_t> certNames(kNameListSize);
    tag_H_DATA container = {};
    uint32_t rv = FindContainerWithoutCert(inter, names.data(), certNames.data(), &container);
    if (rv != CKR_OK || container.dwDataLen == 0) {
        return rv;
    }
    rv = inter.DeleteObject(&container, 0, 1);
    if (rv != CKR_OK) {
        return rv;
    }
    container = {};
    if (FindContainerWithoutCert(inter, names.data(), certNames.data(), &container) == CKR_OK &&
        container.dwDataLen == 0 && pbNeedClear != nullptr) {
        *pbNeedClear = false;
    }
    return CKR_OK;
}

uint32_t CMivraTokenItem::FindContainerWithoutCert(CP11Inter& inter, uint8_t* pbNames,
                                                   uint8_t* pbCertNames, tag_H_DATA* pName) {
    uint32_t namesLen = kNameListSize;
    // ClearToken passes the same buffers twice, so bytes of the first listing are wiped before the
    // second.
    std::fill_n(pbNames, kNameListSize, 0);
    std::fill_n(pbCertNames, kNameListSize, 0);
    uint32_t rv = inter.EnumNames(pbNames, &namesLen);
    if (rv != CKR_OK) {
        return rv;
    }
    // Only the names are compared; the certificates themselves are not needed.
    tag_H_DATA certNames = {pbCertNames, kNameListSize};
    rv = inter.GetMivraCerts(&certNames, nullptr);
    if (rv != CKR_OK) {
        return rv;
    }
    CMivraListReader containers(std::span<const uint8_t>(pbNames, namesLen));
    std::span<const uint8_t> name;
    while (containers.NextLengthPrefixed(&name)) {
        // With containers A and B and a certificate that names only A, B is the result. The names
        // are compared byte for byte, so case matters.
        if (!HasCertificate(BytesOf(certNames), name)) {
            *pName = DataOf(name);
            return CKR_OK;
        }
    }
    // Finding none is a success too; callers tell the difference by the empty *pName.
    return CKR_OK;
}
