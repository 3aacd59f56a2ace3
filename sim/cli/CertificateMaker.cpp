#include "sim/cli/CertificateMaker.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "sim/store/ContainerLayout.h"

namespace ukeysim {

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("OpenSSL failed to ") + what);
    }
}

}  // namespace

EvpPkeyPtr CertificateMaker::generateRsa(unsigned bits) {
    // The RSA size is a variadic argument that OpenSSL reads as size_t, so the cast is required; a
    // plain unsigned would have the wrong width on 64-bit platforms.
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    check(key != nullptr, "generate an RSA key");
    return key;
}

EvpPkeyPtr CertificateMaker::generateSm2() {
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    check(key != nullptr, "generate an SM2 key");
    return key;
}

EvpPkeyPtr CertificateMaker::generateEc(const char* curve) {
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
    check(key != nullptr, "generate an EC key");
    return key;
}

X509_NAME* CertificateMaker::buildName(const Subject& subject) {
    X509_NAME* name = X509_NAME_new();
    check(name != nullptr, "allocate a name");
    // Skips empty values, so a subject with only the common name "Root" becomes C=CN, CN=Root. The
    // length -1 makes OpenSSL stop at the terminating zero.
    const auto add = [name](const char* field, const std::string& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(value.c_str());
        check(value.empty() ||
                  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, bytes, -1, -1, 0) == 1,
              "add a name entry");
    };
    add("C", subject.country);
    add("O", subject.organization);
    add("CN", subject.commonName);
    return name;
}

void CertificateMaker::addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "add an extension");
    X509_EXTENSION_free(extension);
}

X509Ptr CertificateMaker::make(const Subject& subject, EVP_PKEY* key, X509* issuer,
                               EVP_PKEY* issuerKey, bool ca, long serial, int validDays) {
    X509Ptr cert(X509_new());
    check(cert != nullptr, "allocate a certificate");
    X509_NAME* name = buildName(subject);
    const bool named =
        X509_set_subject_name(cert.get(), name) == 1 &&
        X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1;
    // The setters store their own copies, so the name is freed here, before check() can throw.
    X509_NAME_free(name);
    check(named, "set the names");
    check(X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) != nullptr &&
              X509_time_adj_ex(X509_getm_notAfter(cert.get()), validDays, 0, nullptr) != nullptr &&
              X509_set_pubkey(cert.get(), key) == 1,
          "fill the certificate");
    X509* signer = issuer != nullptr ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_basic_constraints,
                 ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage,
                 ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    // "hash" is computed from the certificate's public key, so X509_set_pubkey must already have
    // run.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // issuer and issuerKey are tested separately but belong together: pass both or neither, or the
    // issuer name and the signature will not match.
    EVP_PKEY* signingKey = issuerKey != nullptr ? issuerKey : key;
    // The digest follows the signing key, not the certified one: an RSA key certified by an SM2
    // issuer is signed with SM3.
    const EVP_MD* digest = ContainerLayout::isSm2(signingKey) ? EVP_sm3() : EVP_sha256();
    check(X509_sign(cert.get(), signingKey, digest) > 0, "sign the certificate");
    return cert;
}

}  // namespace ukeysim
