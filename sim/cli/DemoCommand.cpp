#include "sim/cli/DemoCommand.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "sim/cli/CertificateMaker.h"
#include "sim/cli/UsageError.h"
#include "sim/store/ContainerLayout.h"

namespace ukeysim {

namespace {

// The user certificates get 3 * 365 = 1095 days and their roots twice that, 2190, so a root
// outlasts what it signed.
constexpr int kValidDays = 3 * 365;
constexpr uint8_t kVendorByte = 1;

}  // namespace

Command DemoCommand::command() {
    return {"demo",
            {},
            {{"force", false}},
            "make a ready store with two plugged keys",
            "Creates and plugs two keys (PINs in README.md, section \"Simulated keys\"):\n"
            "  demo1  PIN and officer PIN set; container \"rsa-cert\" (RSA 2048 certificate\n"
            "         with a Chinese common name), container \"sm2-cert\" (SM2 certificate\n"
            "         signed with SM3) and container \"pending\" (RSA key pair without\n"
            "         certificate); each certificate is labelled with its container's name\n"
            "  demo2  PIN never set, no objects\n"
            "The CA certificates that issued demo1's certificates are written to demo-ca.pem\n"
            "in the store folder (PEM), for a server that checks a client's chain; the\n"
            "command prints its path.\n"
            "  --force   replace demo1, demo2 and the CA file when they exist\n",
            run};
}

X509Ptr DemoCommand::issue(const std::string& commonName, EVP_PKEY* key, bool sm2,
                           std::vector<X509Ptr>& roots) {
    const EvpPkeyPtr rootKey =
        sm2 ? CertificateMaker::generateSm2() : CertificateMaker::generateRsa(2048);
    const CertificateMaker::Subject rootSubject{sm2 ? "UKey Sim SM2 Root CA" : "UKey Sim Root CA",
                                                "UKey Simulator", "CN"};
    X509Ptr root = CertificateMaker::make(rootSubject, rootKey.get(), nullptr, nullptr, true, 1,
                                          kValidDays * 2);
    X509Ptr cert = CertificateMaker::make({commonName, "UKey Simulator", "CN"}, key, root.get(),
                                          rootKey.get(), false, 2, kValidDays);
    roots.push_back(std::move(root));
    return cert;
}

std::string DemoCommand::pemOf(const std::vector<X509Ptr>& certs) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    for (const X509Ptr& cert : certs) {
        if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) {
            throw std::runtime_error("cannot write the demo's CA certificates");
        }
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

VirtualKey DemoCommand::firstKey(std::vector<X509Ptr>& roots) {
    VirtualKey key;
    key.name = kFirstKey;
    key.serial = "ZD20260000000001";
    key.label = "测试UKey";
    key.resetPin(kFirstPin);
    key.resetSoPin(kFirstSoPin);

    const EvpPkeyPtr rsa = CertificateMaker::generateRsa(2048);
    const X509Ptr rsaCert = issue("测试用户", rsa.get(), false, roots);
    ContainerLayout::putKeyPair(key, "rsa-cert", 1, rsa.get(), kVendorByte);
    // Labels of their own: NSS names a certificate by token and label, and offers only one
    // of two that share a name.
    ContainerLayout::putCertificate(key, "rsa-cert", 1, rsaCert.get(), "rsa-cert");

    const EvpPkeyPtr sm2 = CertificateMaker::generateSm2();
    const X509Ptr sm2Cert = issue("测试用户 SM2", sm2.get(), true, roots);
    ContainerLayout::putKeyPair(key, "sm2-cert", 1, sm2.get(), kVendorByte);
    ContainerLayout::putCertificate(key, "sm2-cert", 1, sm2Cert.get(), "sm2-cert");

    const EvpPkeyPtr pending = CertificateMaker::generateRsa(2048);
    ContainerLayout::putKeyPair(key, "pending", 2, pending.get(), kVendorByte);
    return key;
}

VirtualKey DemoCommand::secondKey() {
    VirtualKey key;
    key.name = kSecondKey;
    key.serial = "ZD20260000000002";
    key.label = "New UKey";
    key.pinpadLanguage = 1033;
    key.markPinNeverSet();
    return key;
}

void DemoCommand::run(KeyStore& store, const CommandLine& args, std::ostream& out) {
    for (const char* name : {kFirstKey, kSecondKey}) {
        if (std::filesystem::exists(store.keyFile(name))) {
            if (!args.has("force")) {
                throw UsageError(std::string("key ") + name +
                                 " exists already; use --force to replace it");
            }
            store.deleteKey(name);
        }
    }
    std::vector<X509Ptr> roots;
    for (const VirtualKey& key : {firstKey(roots), secondKey()}) {
        store.createKey(key);
        out << key.name << " plugged into slot " << store.plug(key.name) << "\n";
    }
    store.writeDemoCa(pemOf(roots));
    out << "store: " << store.path().string() << "\n";
    out << "CA certificates: " << store.demoCaFile().string() << "\n";
}

}  // namespace ukeysim
