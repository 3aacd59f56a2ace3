// How a certificate is written to the file the user named: the extension typed decides the
// encoding (".der"/".cer" DER, ".pem"/".crt" PEM); a name without one of these gets the
// chosen filter's extension and encoding.
#pragma once

#include <QString>

#include "cert/CertificateDetails.h"

struct CertFileFormat {
    QString path;
    CertificateDetails::Encoding encoding;

    static CertFileFormat forPath(const QString& path, CertificateDetails::Encoding chosenFilter);
};
