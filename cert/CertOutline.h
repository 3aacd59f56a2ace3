// What the key list shows of a DER certificate (issuer, validity, subject), decoded without
// its public key and extensions: d2i_X509 decodes the key through OpenSSL's provider
// decoders, most of its cost, and the list never uses it. The bytes must still have a
// certificate's whole outer structure.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CertOutline {
public:
    // Empty when the bytes do not hold a certificate's structure.
    static std::optional<CertOutline> fromDer(const std::uint8_t* der, std::size_t length);

    const X509_NAME* subject() const { return m_subject; }
    const X509_NAME* issuer() const { return m_issuer; }
    const ASN1_TIME* notBefore() const { return m_notBefore; }
    const ASN1_TIME* notAfter() const { return m_notAfter; }

private:
    struct Free {
        void operator()(ASN1_VALUE* value) const;
    };

    CertOutline() = default;

    std::unique_ptr<ASN1_VALUE, Free> m_value;
    const X509_NAME* m_subject = nullptr;
    const X509_NAME* m_issuer = nullptr;
    const ASN1_TIME* m_notBefore = nullptr;
    const ASN1_TIME* m_notAfter = nullptr;
};
