/*
 * Builds an X509 object in memory and encodes it on request. The constructor fills in version,
 * serial number, validity and public key; the chained setters then append name entries or replace
 * a validity time. der() signs with the key whose public half the constructor stored, so it has to
 * come after the changes that the encoding should contain. All instances share that one key.
 */
#include "TestCertificate.h"

#include <openssl/ec.h>

#include <gtest/gtest.h>

TestCertificate::TestCertificate() : m_cert(X509_new()) {
    X509_set_version(m_cert.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(m_cert.get()), 1);
    notBefore(V_ASN1_UTCTIME, "240501000000Z");
    notAfter(V_ASN1_UTCTIME, "340501000000Z");
    X509_set_pubkey(m_cert.get(), signingKey());
}

EVP_PKEY* TestCertificate::signingKey() {
    // Generated on first use and kept until the program exits; callers borrow the pointer and must
    // not free it.
    static const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    return key.get();
}

// The library copies a new entry through DER, which refuses some values (an odd BMPString);
// so the entry goes in empty and gets its bytes afterwards.
void TestCertificate::addEntry(X509_NAME* name, int nid, int type, std::string_view bytes,
                               bool joinPrevious) {
    // Position -1 appends. The last argument chooses the RDN: -1 joins the previous one, 0 starts
    // a new one.
    ASSERT_EQ(
        X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(""), 0,
                                   -1, joinPrevious ? -1 : 0),
        1);
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, X509_NAME_entry_count(name) - 1);
    ASSERT_EQ(ASN1_STRING_set(X509_NAME_ENTRY_get_data(entry), bytes.data(),
                              static_cast<int>(bytes.size())),
              1);
}

TestCertificate& TestCertificate::subject(int nid, int type, std::string_view bytes,
                                          bool joinPrevious) {
    addEntry(X509_get_subject_name(m_cert.get()), nid, type, bytes, joinPrevious);
    return *this;
}

TestCertificate& TestCertificate::issuer(int nid, int type, std::string_view bytes,
                                         bool joinPrevious) {
    addEntry(X509_get_issuer_name(m_cert.get()), nid, type, bytes, joinPrevious);
    return *this;
}

TestCertificate& TestCertificate::notBefore(int type, std::string_view text) {
    // The set1 call copies the time, so the temporary string may be freed at the end of this
    // statement.
    X509_set1_notBefore(m_cert.get(), makeAsn1String(type, text).get());
    return *this;
}

TestCertificate& TestCertificate::notAfter(int type, std::string_view text) {
    X509_set1_notAfter(m_cert.get(), makeAsn1String(type, text).get());
    return *this;
}

std::vector<unsigned char> TestCertificate::der() {
    if (X509_sign(m_cert.get(), signingKey(), EVP_sha256()) <= 0) {
        return {};
    }
    // The first call, with no buffer, just measures the encoding.
    const int length = i2d_X509(m_cert.get(), nullptr);
    if (length <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    // i2d_X509() advances the pointer it is given, so it gets a separate one.
    unsigned char* pos = bytes.data();
    i2d_X509(m_cert.get(), &pos);
    return bytes;
}
