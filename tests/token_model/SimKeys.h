// Virtual keys for the tests, in a store folder of this process. The folder is named in
// UKEYSIM_HOME before the simulator's module or token service first looks for it, and the
// key model is pointed at the PIN pad stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "sim/cli/CertificateMaker.h"
#include "sim/store/KeyStore.h"

class SimKeys {
public:
    static constexpr char kPin[] = "123456";

    static SimKeys& Instance();

    ukeysim::KeyStore& Store() { return m_store; }
    const std::string& Folder() const { return m_folder; }
    // Deletes every key.
    void Reset();

    // A key with the PIN kPin; not plugged.
    void CreateKey(const std::string& name, const std::string& label = "Sim Key",
                   const std::string& serial = "SN0001");
    uint32_t Plug(const std::string& name) { return m_store.plug(name); }
    void Pull(const std::string& name) { m_store.pull(name); }

    // A key pair in the container, with its certificate when withCert.
    void AddKeyPair(const std::string& key, const std::string& container, uint8_t keySpec,
                    bool withCert);
    // A certificate without keys.
    void AddCert(const std::string& key, const std::string& container, uint8_t keySpec);
    // The DER of the certificate every container gets.
    const std::string& CertDer() const { return m_certDer; }

private:
    SimKeys();
    ~SimKeys();

    std::string m_folder;
    ukeysim::KeyStore m_store;
    ukeysim::EvpPkeyPtr m_key;
    ukeysim::X509Ptr m_cert;
    std::string m_certDer;
};
