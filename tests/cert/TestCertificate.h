// Builds certificates with exactly the name entries and validity times a test needs,
// including forms the library would never choose by itself (odd BMPString, huge values).
#pragma once

#include <openssl/asn1.h>

#include <string_view>
#include <vector>

#include "OpenSslPtr.h"

// The string types of name entries, short for tables of cases.
constexpr int UTF8 = V_ASN1_UTF8STRING;
constexpr int BMP = V_ASN1_BMPSTRING;

class TestCertificate {
public:
    // Version 3, empty names, valid 2024-05-01 to 2034-05-01 (UTCTime), an EC P-256 key.
    TestCertificate();

    // Appends an entry with `bytes` stored as they are under the ASN.1 string `type`;
    // `joinPrevious` adds it to the previous RDN, making a multi-valued RDN.
    TestCertificate& subject(int nid, int type, std::string_view bytes, bool joinPrevious = false);
    TestCertificate& issuer(int nid, int type, std::string_view bytes, bool joinPrevious = false);
    TestCertificate& notBefore(int type, std::string_view text);
    TestCertificate& notAfter(int type, std::string_view text);

    const X509* get() const { return m_cert.get(); }
    // Signed DER encoding; empty when the certificate cannot be encoded.
    std::vector<unsigned char> der();

private:
    static void addEntry(X509_NAME* name, int nid, int type, std::string_view bytes,
                         bool joinPrevious);
    static EVP_PKEY* signingKey();

    X509Ptr m_cert;
};
