// Generates key pairs and X.509 certificates for demo keys and test material.
#pragma once

#include <string>

#include "sim/cli/OpenSslPtr.h"

namespace ukeysim {

class CertificateMaker {
public:
    struct Subject {
        std::string commonName;  // UTF-8, encoded as UTF8String
        std::string organization;
        std::string country = "CN";
    };

    // Throw std::runtime_error when OpenSSL fails.
    static EvpPkeyPtr generateRsa(unsigned bits);
    static EvpPkeyPtr generateSm2();
    // curve: an OpenSSL group name, "P-256" or "P-384".
    static EvpPkeyPtr generateEc(const char* curve);

    // A certificate for key, signed by issuerKey under issuer's name (SHA-256 for RSA, SM3
    // for SM2). A null issuer makes it self-signed. CA certificates get basic constraints.
    static X509Ptr make(const Subject& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                        bool ca, long serial, int validDays);

private:
    static X509_NAME* buildName(const Subject& subject);
    static void addExtension(X509* cert, X509* issuer, int nid, const char* value);
};

}  // namespace ukeysim
