// Certificate values a key may hold that do not decode as a certificate, or barely do: what
// a damaged key, a faulty writer or an attacker leaves in CKA_VALUE.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hostile {

struct CertValue {
    std::string name;
    std::vector<std::uint8_t> der;
};

// A self-signed certificate whose common name holds the given bytes as a UTF8String.
inline std::vector<std::uint8_t> CertificateWithCommonName(const std::string& commonName) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 3);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                               reinterpret_cast<const unsigned char*>(commonName.data()),
                               static_cast<int>(commonName.size()), -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(cert, &bytes);
    std::vector<std::uint8_t> der(bytes, bytes + (length > 0 ? length : 0));
    OPENSSL_free(bytes);
    X509_free(cert);
    EVP_PKEY_free(key);
    return der;
}

inline std::vector<CertValue> CertValues() {
    std::vector<std::uint8_t> random(300);
    std::mt19937 generator(33);
    for (std::uint8_t& byte : random) {
        byte = static_cast<std::uint8_t>(generator());
    }
    std::vector<std::uint8_t> truncated = CertificateWithCommonName("Truncated");
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> trailing = CertificateWithCommonName("Trailing");
    trailing.insert(trailing.end(), {0xDE, 0xAD});
    return {
        {"one byte", {0x30}},
        {"absurd length", {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x30, 0x00}},
        {"indefinite length", {0x30, 0x80, 0x30, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {"random bytes", random},
        {"truncated", truncated},
        {"trailing bytes", trailing},
        {"not UTF-8 in the common name", CertificateWithCommonName("\xC3\x28\xFF name")},
        {"empty common name", CertificateWithCommonName("")},
        {"nested too deep", std::vector<std::uint8_t>(200, 0x30)},
    };
}

}  // namespace hostile
