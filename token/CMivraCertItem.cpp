/*
 * Builds certificate items that own private copies of their certificate and public key bytes, so
 * the caller's buffers may go away afterwards. The constructors pass raw values through one
 * copying helper, which also corrects the stored length, and then keep a parsed summary beside the
 * bytes. Copying an item duplicates the bytes but shares the summary.
 */
#include "token/CMivraCertItem.h"

#include <algorithm>
#include <cstring>

#include "cert/CertSummary.h"

// A null certificate forces the valid flag to 0, whatever the caller passed.
CMivraCertItem::CMivraCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                               uint32_t certLen, char bValid)
    : m_strName(name.GetString(), name.GetLength()),
      m_keySpec(keySpec),
      m_certLen(certLen),
      m_bValid(pCert != nullptr ? bValid : 0) {
    SetName();
    // Must precede the summary, which reads both the copy and the length that may be reset here.
    m_pCert = CopyValue(pCert, &m_certLen);
    m_summary = std::make_shared<const CertSummary>(
        m_pCert ? CertSummary::fromDer(m_pCert.get(), m_certLen) : CertSummary());
}

// A delegating constructor cannot initialise members itself, so the extra fields are assigned in
// the body.
CMivraCertItem::CMivraCertItem(const WEX::CStringA& name, uint32_t keySpec, const uint8_t* pCert,
                               uint32_t certLen, const uint8_t* pPubKey, uint32_t pubKeyLen,
                               uint32_t vendorByte, uint32_t algorithm, uint32_t vendorNumber,
                               char bValid)
    : CMivraCertItem(name, keySpec, pCert, certLen, bValid) {
    m_pubKeyLen = pubKeyLen;
    m_pPubKey = CopyValue(pPubKey, &m_pubKeyLen);
    m_vendorByte = vendorByte;
    m_algorithm = algorithm;
    m_vendorNumber = vendorNumber;
}

// The summary is immutable, so sharing it spares another parse.
CMivraCertItem::CMivraCertItem(const CMivraCertItem& other)
    : m_strName(other.m_strName.GetString(), other.m_strName.GetLength()),
      m_keySpec(other.m_keySpec),
      m_certLen(other.m_certLen),
      m_pubKeyLen(other.m_pubKeyLen),
      m_bValid(other.m_bValid),
      m_vendorNumber(other.m_vendorNumber),
      m_algorithm(other.m_algorithm),
      m_vendorByte(other.m_vendorByte),
      m_summary(other.m_summary) {
    SetName();
    m_pCert = CopyValue(other.m_pCert.get(), &m_certLen);
    m_pPubKey = CopyValue(other.m_pPubKey.get(), &m_pubKeyLen);
}

void CMivraCertItem::SetName() {
    const int32_t nLength = m_strName.GetLength();
    if (nLength != 0) {
        m_strName.LockBuffer();
    }
    // A NUL-terminated copy for C interfaces; a longer name is cut here only.
    const char* pch = m_strName.GetString();
    // Stops at an embedded NUL and leaves one byte for the terminator.
    const size_t nCopy = std::min(strnlen(pch, static_cast<size_t>(nLength)), kNameSize - 1);
    std::memcpy(m_szName, pch, nCopy);
    m_szName[nCopy] = '\0';
}

std::unique_ptr<const uint8_t[]> CMivraCertItem::CopyValue(const uint8_t* pValue,
                                                           uint32_t* pLength) {
    // An oversized value is dropped whole rather than cut, and its length becomes 0 so that
    // pointer and length agree.
    if (pValue == nullptr || *pLength == 0 || *pLength > kMaxValueLength) {
        *pLength = 0;
        return nullptr;
    }
    auto copy = std::make_unique<uint8_t[]>(*pLength);
    std::memcpy(copy.get(), pValue, *pLength);
    return copy;
}
