// One plugged key: its token information and its numbered certificate entries (from 1), and
// the deletion operations on the key.
//
// The deletions talk to the key by slot id through their own PKCS#11 session and never
// change the model (the key is reloaded afterwards), so they can be called on an item of a
// published, read-only key list.
#pragma once

#include <cstdint>

#include "contract/TokenService.h"
#include "token/CMivraCertItem.h"
#include "token/CMivraTokenInfo.h"
#include "token/_CSP_MULTI_CERTS_KEYID.h"
#include "token/tag_H_DATA.h"
#include "wex/CStringT.h"
#include "wex/wexcoll.h"

class CP11Inter;

class CMivraTokenItem {
public:
    // Key spec of the entries of key pairs made outside any container (no certificate).
    static constexpr uint32_t kKeySpecOutsideContainer = 0x100;
    // Codes of DeleteCert and X_InputPasswd.
    enum : uint32_t {
        MIVRA_ERR_FAILED = 1,
        MIVRA_ERR_PIN_INCORRECT = 7,
        MIVRA_ERR_PIN_LOCKED = 8,
        MIVRA_ERR_CANCELED = 9,
        MIVRA_ERR_REMOVED = 15,
        MIVRA_ERR_DEVICE = 16,
        MIVRA_ERR_SIGNATURE = 17,
        MIVRA_ERR_NOT_FOUND = 18,
        MIVRA_ERR_USER_CANCELLED = 22,
        MIVRA_ERR_WRITE_PROTECTED = 0xE011F003,
        MIVRA_ERR_KEPT = 0xE011F004,  // the token answered the deletion and kept the object
    };

    CMivraTokenItem(uint32_t slotID, const _S_DEV_CONFIG& devConfig);
    // Deep copy: entries, their bytes and their names.
    CMivraTokenItem(const CMivraTokenItem& other);
    CMivraTokenItem& operator=(const CMivraTokenItem&) = delete;
    virtual ~CMivraTokenItem();

    // Store a new entry under the next number and return it.
    CMivraCertItem* AddCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                                uint32_t certLen, char bValid);
    CMivraCertItem* AddCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                                uint32_t certLen, const uint8_t* pPubKey, uint32_t pubKeyLen,
                                uint32_t vendorByte, uint32_t algorithm, uint32_t vendorNumber,
                                char bValid);
    // Null outside 1 to GetCertNum().
    const CMivraCertItem* GetCertItem(uint32_t nIndex) const;
    uint32_t GetCertNum() const { return m_certCount; }
    uint32_t GetValidCertCount() const;
    // The key needs clearing when some entry is not valid.
    void CheckTokenNeedClear();
    uint32_t GetSlotID() const { return m_slotID; }
    CMivraTokenInfo* GetTokenInfo() { return &m_tokenInfo; }
    const CMivraTokenInfo* GetTokenInfo() const { return &m_tokenInfo; }

    // PIN entry for a deletion on the PIN pad; the pad's result mapped by MapPinpadResult.
    static uint32_t X_InputPasswd(uint32_t slotID, const _S_DEV_CONFIG* pDevConfig);
    // Deletes the key pair of keySpec with its certificate, or the whole container (key
    // spec 0, or a container without both public keys). Asks for the PIN when the container
    // has a public key.
    uint32_t DeleteCert(const WEX::CStringA& name, uint32_t slotID, uint32_t keySpec) const;
    // Dual-certificate deletion of the request's containers; module results unmapped. The
    // record size is not read.
    uint32_t DeleteSm2Cert(const _CSP_MULTI_CERTS_KEYID* pRequest, uint32_t dwSize) const;
    // Deletes the first container that no certificate on the key names. When none is left
    // afterwards, *pbNeedClear (if given) becomes false; the list's own flag follows on the
    // key's reload.
    uint32_t ClearToken(bool* pbNeedClear = nullptr) const;

    // A failed deletion step's module result as DeleteCert reports it.
    static uint32_t MapDeleteResult(uint32_t rv);
    static uint32_t MapPinpadResult(uint32_t code);

private:
    struct PublicKeys {
        bool bSpec2;
        bool bSpec1;
    };

    // Init, OpenSession and the token information; the first failure is returned.
    static uint32_t OpenKey(CP11Inter& inter, uint32_t slotID, _S_DEV_CONFIG* pDevConfig);
    static PublicKeys FindPublicKeys(CP11Inter& inter, const tag_H_DATA* name);
    // Removes one key pair (and its certificate) when both public keys exist and keySpec is
    // set, else the whole container.
    static uint32_t DeleteKeys(CP11Inter& inter, const tag_H_DATA* name, uint8_t keySpec,
                               PublicKeys publicKeys, bool bWithPriKey);
    // DeleteCert on a token of a standard module: the certificate by CKA_ID and value with
    // its key pair, or a key pair without a certificate (also one outside any container on
    // the maker's key).
    uint32_t DeleteStandard(CP11Inter& inter, const WEX::CStringA& name, uint32_t slotID,
                            const _S_DEV_CONFIG& devConfig) const;
    static uint32_t DeleteSm2Containers(CP11Inter& inter, const _CSP_MULTI_CERTS_KEYID& request);
    // Lists the containers and the certificates' names into the buffers; *pName becomes the
    // first container no certificate names, or stays empty.
    static uint32_t FindContainerWithoutCert(CP11Inter& inter, uint8_t* pbNames,
                                             uint8_t* pbCertNames, tag_H_DATA* pName);
    void DeleteCertItems();

    CMivraTokenInfo m_tokenInfo;
    uint32_t m_slotID;
    uint32_t m_certCount = 0;
    WEX::CWexMap<unsigned int, void*> m_mapCerts;
};
