// Display texts of an X.509 certificate: common names, distinguished name, validity.
#pragma once

#include <openssl/x509.h>

#include <QLatin1String>
#include <QString>
#include <QVariantMap>

#include <cstdint>

class iOSCertificationUtils {
public:
    // Keys of the certificate attribute dictionary.
    static constexpr QLatin1String kCertAttrSubject{"kCertAttrSubject"};
    static constexpr QLatin1String kCertAttrIssuer{"kCertAttrIssuer"};
    static constexpr QLatin1String kCertAttrNotBefore{"kCertAttrNotBefore"};
    static constexpr QLatin1String kCertAttrNotAfter{"kCertAttrNotAfter"};

    // Date pattern (strftime) of the validity texts.
    static constexpr const char* kDisplayDateFormat = "%Y-%m-%d %H:%M:%S";
    // Room for a common name's UTF-8 bytes and for the whole distinguished name text.
    static constexpr int kNameBufferSize = 1024;

    // `time` in the process's local time zone, formatted with strftime; the empty text when
    // the time has no local form or the result does not fit 80 bytes.
    static QString dateInFormat(std::int64_t time, const char* format);

    // Fills the four kCertAttr* entries; returns 0, or 1 (nothing filled) for a null cert.
    static int parseX509Cert(const X509* cert, QVariantMap& properties);

    // The subject as "C=..,O=..,CN=.." in stored entry order; returns 0, or 1 with `dn`
    // untouched when the text would not fit kNameBufferSize bytes or cert is null.
    static int getCertDN(QString* dn, const X509* cert);
    // A name written as getCertDN writes the subject, without its size limit.
    static QString nameText(const X509_NAME* name);
    // The name's first common name, cut to kNameBufferSize - 1 bytes on a character boundary.
    static QString commonName(const X509_NAME* name);

private:
    static QByteArray nameBytes(const X509_NAME* name, qsizetype limit);
    static QString displayTime(const ASN1_TIME* time, int* err);
};
