/*
 * Turns DER bytes into a certificate and hands out its display texts one at a time. The text
 * getters go through attribute(), which has the whole attribute map built and picks one entry from
 * it, so asking for four texts builds the map four times. getDN() takes its own path without the
 * map.
 */
#include "cert/CertDisplayFields.h"

#include <QVariantMap>

#include "cert/iOSCertificationUtils.h"

X509* CertDisplayFields::parseCertData(const unsigned char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        return nullptr;
    }
    // d2i_X509 advances the pointer it is given, so it works on a copy.
    const unsigned char* pos = bytes;
    return d2i_X509(nullptr, &pos, length);
}

QString CertDisplayFields::attribute(const X509* cert, QLatin1String key) {
    if (cert == nullptr) {
        return {};
    }
    QVariantMap properties;
    iOSCertificationUtils::parseX509Cert(cert, properties);
    return properties.value(key).toString();
}

QString CertDisplayFields::getSubject(const X509* cert) {
    return attribute(cert, iOSCertificationUtils::kCertAttrSubject);
}

QString CertDisplayFields::getIssuer(const X509* cert) {
    return attribute(cert, iOSCertificationUtils::kCertAttrIssuer);
}

// The subject attribute already holds just the common name, so nothing is left to extract.
QString CertDisplayFields::getCN(const X509* cert) {
    return getSubject(cert);
}

QString CertDisplayFields::getStartTime(const X509* cert) {
    return attribute(cert, iOSCertificationUtils::kCertAttrNotBefore);
}

QString CertDisplayFields::getEndTime(const X509* cert) {
    return attribute(cert, iOSCertificationUtils::kCertAttrNotAfter);
}

int CertDisplayFields::getDN(const X509* cert, QString* dn) {
    if (cert == nullptr) {
        return 0;
    }
    return iOSCertificationUtils::getCertDN(dn, cert);
}
