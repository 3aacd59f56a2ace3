#include "tests/sim_support/TempStore.h"

#include <openssl/x509.h>
#include <stdlib.h>

#include <stdexcept>

#include "contract/Pkcs11.h"

namespace ukeysim::testing {

namespace {

std::filesystem::path makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ukeysim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    // Fast PIN hashing for tests; the store clamps it to its minimum.
    setenv("UKEYSIM_PBKDF2_ITERATIONS", "1000", 1);
    // The environment belongs to the whole process, so the variable names the store constructed
    // last.
    setenv("UKEYSIM_HOME", pattern.c_str(), 1);
    return pattern;
}

// Makes a certificate that is valid from now for 365 days. The caller owns it and must free it.
X509* selfSigned(EVP_PKEY* key, const EVP_MD* md) {
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    // Copying the subject into the issuer makes the certificate self-issued.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    // The signature covers the fields above, so signing has to come last.
    X509_sign(cert, key, md);
    return cert;
}

}  // namespace

// m_folder is declared before m_store, so the folder and the environment variables are in place
// when the store is constructed.
TempStore::TempStore() : m_folder(makeTempFolder()), m_store(m_folder) {}

TempStore::~TempStore() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    unsetenv("UKEYSIM_HOME");
}

// The key is generated on the first call and kept until the process ends, so all RSA containers
// share it. Callers borrow the pointer and must not free it.
EVP_PKEY* TempStore::rsaKey() {
    static EvpPkeyPtr key(EVP_RSA_gen(1024));
    return key.get();
}

uint32_t TempStore::createKey(const std::string& name, bool plug) {
    VirtualKey key;
    key.name = name;
    key.serial = "SN" + name;
    key.label = "Label " + name;
    key.resetPin(kPin);
    m_store.createKey(key);
    return plug ? m_store.plug(name) : 0;
}

void TempStore::addRsaContainer(const std::string& key, const std::string& container,
                                uint8_t keySpec, bool withCertificate) {
    m_store.modifyKey(key, [&](VirtualKey& k) {
        // The key pair and the certificate are added in the same callback and use the same key, so
        // they match.
        ContainerLayout::putKeyPair(k, container, keySpec, rsaKey(), 7);
        if (withCertificate) {
            X509* cert = selfSigned(rsaKey(), EVP_sha256());
            ContainerLayout::putCertificate(k, container, keySpec, cert);
            X509_free(cert);
        }
    });
}

void TempStore::addSm2Container(const std::string& key, const std::string& container,
                                uint8_t keySpec) {
    // Unlike the RSA key, this one is new on each call. It is captured by reference and freed when
    // the function returns.
    EvpPkeyPtr sm2(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    m_store.modifyKey(key, [&](VirtualKey& k) {
        ContainerLayout::putKeyPair(k, container, keySpec, sm2.get(), 3);
    });
}

EvpPkeyPtr TempStore::addEcContainer(const std::string& key, const std::string& container,
                                     const char* curve, bool withCertificate) {
    EvpPkeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
    m_store.modifyKey(key, [&](VirtualKey& k) {
        ContainerLayout::putKeyPair(k, container, 1, ec.get(), 3);
        if (withCertificate) {
            X509* cert = selfSigned(ec.get(), EVP_sha256());
            ContainerLayout::putCertificate(k, container, 1, cert);
            X509_free(cert);
        }
    });
    return ec;
}

void TempStore::addDataObject(const std::string& key, const std::string& label, bool isPrivate) {
    m_store.modifyKey(key, [&](VirtualKey& k) {
        // The value is the same text for each object; tests vary only the label and whether the
        // object is private.
        k.createObject({{CKA_CLASS, KeyObject::ulongValue(CKO_DATA)},
                        {CKA_TOKEN, KeyObject::boolValue(true)},
                        {CKA_PRIVATE, KeyObject::boolValue(isPrivate)},
                        {CKA_LABEL, KeyObject::textValue(label)},
                        {CKA_VALUE, KeyObject::textValue("secret data")}});
    });
}

}  // namespace ukeysim::testing
