// Certificate bytes as read from a key: the key list's summary, the full decoding and every
// display text the window, the tree and the certificate view take from them.
#include <QVariantMap>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "cert/CertDisplayFields.h"
#include "cert/CertSummary.h"
#include "cert/iOSCertificationUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT_MAX) {
        return 0;
    }
    CertSummary::fromDer(data, size).validity(0, 30);
    X509* cert = CertDisplayFields::parseCertData(data, static_cast<int>(size));
    if (cert == nullptr) {
        return 0;
    }
    CertDisplayFields::getSubject(cert);
    CertDisplayFields::getIssuer(cert);
    CertDisplayFields::getCN(cert);
    CertDisplayFields::getStartTime(cert);
    CertDisplayFields::getEndTime(cert);
    QString dn;
    CertDisplayFields::getDN(cert, &dn);
    QVariantMap properties;
    iOSCertificationUtils::parseX509Cert(cert, properties);
    X509_free(cert);
    return 0;
}
