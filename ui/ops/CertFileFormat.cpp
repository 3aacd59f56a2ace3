/*
 * Settles the path and the encoding of a certificate file together, by the typed suffix first and
 * by the chosen filter otherwise.
 */
#include "ui/ops/CertFileFormat.h"

#include <QFileInfo>

CertFileFormat CertFileFormat::forPath(const QString& path,
                                       CertificateDetails::Encoding chosenFilter) {
    using Encoding = CertificateDetails::Encoding;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("der") || suffix == QLatin1String("cer")) {
        return {path, Encoding::Der};
    }
    if (suffix == QLatin1String("pem") || suffix == QLatin1String("crt")) {
        return {path, Encoding::Pem};
    }
    const QString extension =
        chosenFilter == Encoding::Der ? QStringLiteral(".cer") : QStringLiteral(".pem");
    // The extension is added, not swapped in: "my.key" with the DER filter becomes "my.key.cer".
    return {path + extension, chosenFilter};
}
