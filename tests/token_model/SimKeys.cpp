/*
 * Keeps one temporary store of virtual keys for the whole test process and fills it on request.
 * The first call of Instance() makes the folder, opens the store on it and generates a single RSA
 * key and certificate. Every container then gets that same pair, so tests can check any
 * certificate against one known DER text. Keys outlive a test until Reset() deletes them.
 */
#include "SimKeys.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "sim/store/ContainerLayout.h"
#include "sim/store/VirtualKey.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenItem.h"

namespace {

std::string MakeFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "token_model_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so templ holds the real folder name only
    // after this call.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make the store folder");
    }
    setenv("UKEYSIM_HOME", templ.c_str(), 1);
    CMivraPinpad::SetLibraryPath(TEST_PINPAD_LIBRARY);
    return templ;
}

}  // namespace

SimKeys& SimKeys::Instance() {
    static SimKeys keys;
    return keys;
}

// Members are initialised in the order the class declares them: the folder has to exist before the
// store opens it, and the key before its certificate is made.
SimKeys::SimKeys()
    : m_folder(MakeFolder()),
      m_store(m_folder),
      m_key(ukeysim::CertificateMaker::generateRsa(1024)),
      m_cert(ukeysim::CertificateMaker::make({"Sim Holder", "Sim Bank"}, m_key.get(), nullptr,
                                             nullptr, false, 1, 365)) {
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself, which is why it is
    // released with OPENSSL_free.
    const int length = i2d_X509(m_cert.get(), &der);
    m_certDer.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
}

SimKeys::~SimKeys() {
    std::error_code ignored;
    // The error_code overload doesn't throw for file system errors, which would end the process
    // from a destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

void SimKeys::Reset() {
    for (const auto& listing : m_store.listKeys()) {
        m_store.deleteKey(listing.name);
    }
}

void SimKeys::CreateKey(const std::string& name, const std::string& label,
                        const std::string& serial) {
    ukeysim::VirtualKey key;
    key.name = name;
    key.label = label;
    key.serial = serial;
    key.resetPin(kPin);
    m_store.createKey(key);
}

void SimKeys::AddKeyPair(const std::string& key, const std::string& container, uint8_t keySpec,
                         bool withCert) {
    m_store.modifyKey(key, [&](ukeysim::VirtualKey& k) {
        ukeysim::ContainerLayout::putKeyPair(k, container, keySpec, m_key.get(), 0x5A);
        if (withCert) {
            ukeysim::ContainerLayout::putCertificate(k, container, keySpec, m_cert.get());
        }
    });
}

void SimKeys::AddCert(const std::string& key, const std::string& container, uint8_t keySpec) {
    m_store.modifyKey(key, [&](ukeysim::VirtualKey& k) {
        ukeysim::ContainerLayout::putCertificate(k, container, keySpec, m_cert.get());
    });
}
