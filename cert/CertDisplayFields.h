// The certificate texts the main window, the tree and the certificate view show. A null
// certificate gives null texts. Decoded certificates belong to the caller (X509_free).
#pragma once

#include <openssl/x509.h>

#include <QString>

class CertDisplayFields {
public:
    // The certificate decoded from DER, or null when the bytes do not decode.
    static X509* parseCertData(const unsigned char* bytes, int length);

    static QString getSubject(const X509* cert);
    static QString getIssuer(const X509* cert);
    // The subject common name, the certificate's label in the tree.
    static QString getCN(const X509* cert);
    static QString getStartTime(const X509* cert);
    static QString getEndTime(const X509* cert);
    // 0 with `dn` untouched for a null cert, else the result of getCertDN.
    static int getDN(const X509* cert, QString* dn);

private:
    static QString attribute(const X509* cert, QLatin1String key);
};
