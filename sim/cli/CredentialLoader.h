// Reads certificates and private keys from PEM, DER or PKCS#12 files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/cli/OpenSslPtr.h"

namespace ukeysim {

class CredentialLoader {
public:
    struct Credentials {
        X509Ptr cert;    // null when the file holds none
        EvpPkeyPtr key;  // null when the file holds none
    };

    // Throws std::runtime_error with a message naming the file (never the password).
    static Credentials load(const std::filesystem::path& file,
                            const std::optional<std::string>& password);

private:
    static std::string readBytes(const std::filesystem::path& file);
    static std::optional<Credentials> loadPkcs12(const std::string& bytes,
                                                 const std::filesystem::path& file,
                                                 const std::optional<std::string>& password);
    static Credentials loadPem(const std::string& bytes,
                               const std::optional<std::string>& password);
    static Credentials loadDer(const std::string& bytes);
};

}  // namespace ukeysim
