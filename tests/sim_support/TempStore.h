// A key store in a fresh temporary folder, named by UKEYSIM_HOME while it lives, with
// helpers that put keys and containers on it the way ukeysim does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyStore.h"

namespace ukeysim::testing {

class TempStore {
public:
    static constexpr const char* kPin = "123456";

    TempStore();
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    KeyStore& store() { return m_store; }
    const std::filesystem::path& path() const { return m_folder; }

    // A key with PIN kPin and 6 tries; plugged when asked. Returns its slot id (0 unplugged).
    uint32_t createKey(const std::string& name, bool plug = true);
    // RSA (1024 bits, cached for speed) or SM2 key pair, with a self-signed certificate when
    // withCertificate is set.
    void addRsaContainer(const std::string& key, const std::string& container, uint8_t keySpec,
                         bool withCertificate);
    void addSm2Container(const std::string& key, const std::string& container, uint8_t keySpec);
    // An EC key pair on curve ("P-256", "P-384"), with a self-signed certificate when
    // withCertificate is set; returns the key.
    EvpPkeyPtr addEcContainer(const std::string& key, const std::string& container,
                              const char* curve, bool withCertificate = false);
    // A CKO_DATA object with CKA_PRIVATE as given.
    void addDataObject(const std::string& key, const std::string& label, bool isPrivate);

    static EVP_PKEY* rsaKey();

private:
    std::filesystem::path m_folder;
    KeyStore m_store;
};

}  // namespace ukeysim::testing
