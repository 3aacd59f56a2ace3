// One key pair of a container: its container name, key spec and certificate, and in the
// full form its public key and private key attributes. An entry never changes once built.
// The certificate's display summary is made with the entry, on the thread that loads the
// key list.
//
// The name's buffer is locked, so a copy of m_strName always gets its own buffer: entries
// inside a published key list can be read, and their names copied, from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "wex/CStringT.h"

class CertSummary;

class CMivraCertItem {
public:
    // Certificates and public keys longer than this are not kept (their length field has
    // 16 bits).
    static constexpr uint32_t kMaxValueLength = 0xFFFF;
    static constexpr size_t kNameSize = 256;

    // Short form: no public key. Without certificate bytes the entry is not valid.
    CMivraCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                   uint32_t certLen, char bValid);
    // Full form.
    CMivraCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                   uint32_t certLen, const uint8_t* pPubKey, uint32_t pubKeyLen,
                   uint32_t vendorByte, uint32_t algorithm, uint32_t vendorNumber, char bValid);
    // Deep copy.
    CMivraCertItem(const CMivraCertItem& other);
    CMivraCertItem& operator=(const CMivraCertItem&) = delete;
    virtual ~CMivraCertItem() = default;

    WEX::CStringA m_strName;
    uint32_t m_keySpec = 0;
    uint32_t m_certLen = 0;
    std::unique_ptr<const uint8_t[]> m_pCert;
    uint32_t m_pubKeyLen = 0;
    std::unique_ptr<const uint8_t[]> m_pPubKey;
    char m_szName[kNameSize] = {};
    char m_bValid = 0;
    uint32_t m_vendorNumber = 0;
    uint32_t m_algorithm = 0;
    uint32_t m_vendorByte = 0;
    // Never null; not decoded without certificate bytes. Shared by copies.
    std::shared_ptr<const CertSummary> m_summary;

private:
    // Locks the name's buffer and fills m_szName from it.
    void SetName();
    // A private copy of the bytes, or null (and *pLength 0) for none or too many.
    static std::unique_ptr<const uint8_t[]> CopyValue(const uint8_t* pValue, uint32_t* pLength);
};
