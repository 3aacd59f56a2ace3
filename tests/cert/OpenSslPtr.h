// Owning pointers for the OpenSSL objects the tests make.
#pragma once

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string_view>

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct Asn1StringDeleter {
    void operator()(ASN1_STRING* text) const { ASN1_STRING_free(text); }
};
struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using Asn1StringPtr = std::unique_ptr<ASN1_STRING, Asn1StringDeleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// An ASN.1 string of `type` holding exactly `bytes`, checked by nothing.
inline Asn1StringPtr makeAsn1String(int type, std::string_view bytes) {
    Asn1StringPtr text(ASN1_STRING_type_new(type));
    ASN1_STRING_set(text.get(), bytes.data(), static_cast<int>(bytes.size()));
    return text;
}
