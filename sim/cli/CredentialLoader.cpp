/*
 * Loads a certificate, a private key or both from a file whose format is found by trying, not from
 * its name. load() reads the bytes once and passes them to the PKCS#12, PEM and DER readers in
 * turn until one yields something. A missing result means "try the next format", whereas a PKCS#12
 * file that does not open with the password ends the search with an exception.
 */
#include "sim/cli/CredentialLoader.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <fstream>
#include <stdexcept>

namespace ukeysim {

namespace {

// Certificates and keys are small; a bigger file is not one of them.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

std::string describe(const std::filesystem::path& file) {
    return "\"" + file.string() + "\"";
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The BIO reads directly from bytes without copying, so the string must outlive it.
std::unique_ptr<BIO, BioFree> memoryBio(const std::string& bytes) {
    return std::unique_ptr<BIO, BioFree>(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Hands the given password to OpenSSL; without one, an encrypted key simply fails to load
// instead of prompting on the terminal.
int passwordCallback(char* buffer, int size, int /*rwflag*/, void* userData) {
    const auto* password = static_cast<const std::optional<std::string>*>(userData);
    // A password longer than OpenSSL's buffer is refused, not cut short, since a truncated one
    // would only look like a wrong password.
    if (!password->has_value() || (*password)->size() > static_cast<size_t>(size)) {
        return -1;
    }
    (*password)->copy(buffer, (*password)->size());
    return static_cast<int>((*password)->size());
}

}  // namespace

std::string CredentialLoader::readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + describe(file));
    }
    // Asks for one byte more than the limit: a file of exactly 1048576 bytes passes, while reading
    // 1048577 proves it too large without loading the rest.
    std::string bytes(static_cast<size_t>(kMaxFileBytes) + 1, '\0');
    in.read(bytes.data(), kMaxFileBytes + 1);
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {
        throw std::runtime_error(describe(file) + " is too large for a certificate or key");
    }
    return bytes;
}

std::optional<CredentialLoader::Credentials> CredentialLoader::loadPkcs12(
    const std::string& bytes, const std::filesystem::path& file,
    const std::optional<std::string>& password) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()));
    if (p12 == nullptr) {
        // Not a PKCS#12 structure, so load() goes on to PEM. Past this point the format is settled
        // and a failure is an error.
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // A missing password is tried as an empty one. Additional certificates in the file are not
    // collected, because the last argument is null.
    const int parsed = PKCS12_parse(p12, password ? password->c_str() : "", &key, &cert, nullptr);
    PKCS12_free(p12);
    if (parsed != 1) {
        throw std::runtime_error("cannot open PKCS#12 file " + describe(file) +
                                 ": wrong password or damaged file");
    }
    return Credentials{X509Ptr(cert), EvpPkeyPtr(key)};
}

CredentialLoader::Credentials CredentialLoader::loadPem(
    const std::string& bytes, const std::optional<std::string>& password) {
    // Each read scans the whole text for its own block type.
    auto* userData = const_cast<std::optional<std::string>*>(&password);
    Credentials found;
    // Each read gets a fresh BIO that starts at the beginning, so the certificate and the key may
    // come in either order. A block that is absent or cannot be decrypted leaves its pointer null.
    found.cert.reset(
        PEM_read_bio_X509(memoryBio(bytes).get(), nullptr, passwordCallback, userData));
    found.key.reset(
        PEM_read_bio_PrivateKey(memoryBio(bytes).get(), nullptr, passwordCallback, userData));
    return found;
}

CredentialLoader::Credentials CredentialLoader::loadDer(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto length = static_cast<long>(bytes.size());
    Credentials found;
    const unsigned char* cursor = data;
    found.cert.reset(d2i_X509(nullptr, &cursor, length));
    // d2i functions may move the cursor, so it goes back to the start before the same bytes are
    // tried as a key.
    cursor = data;
    if (!found.cert) {
        found.key.reset(d2i_AutoPrivateKey(nullptr, &cursor, length));
    }
    return found;
}

CredentialLoader::Credentials CredentialLoader::load(const std::filesystem::path& file,
                                                     const std::optional<std::string>& password) {
    const std::string bytes = readBytes(file);
    std::optional<Credentials> found = loadPkcs12(bytes, file, password);
    if (!found) {
        found = loadPem(bytes, password);
    }
    if (!found->cert && !found->key) {
        found = loadDer(bytes);
    }
    // Formats that did not match leave entries in OpenSSL's error queue, which later calls could
    // mistake for their own failures.
    ERR_clear_error();
    // One of the two is enough, so callers must check the pointer they need.
    if (!found->cert && !found->key) {
        throw std::runtime_error(describe(file) +
                                 " holds no certificate or private key in PEM, DER or PKCS#12 "
                                 "form (or the password is wrong)");
    }
    return std::move(*found);
}

}  // namespace ukeysim
