// Our certificate viewer for RSA certificates: the standard details, a mark when the
// certificate is expired or not yet valid, and saving the certificate to a file the user
// chooses (PEM or DER).
#pragma once

#include <QByteArray>

#include <memory>

#include <openssl/x509.h>

#include "cert/CertificateDetails.h"
#include "ui/common/DialogController.h"

class CertValidityMark;

namespace Ui {
class CertificateDetails;
}

class CertificateDetailsController : public DialogController {
    Q_OBJECT

public:
    explicit CertificateDetailsController(QWidget* parentWindow);
    ~CertificateDetailsController() override;

    void initParam(const QString& lang, const QByteArray& der);
    QString windowNibName() const override { return QStringLiteral("CertificateDetails"); }

    // Asks for a file and writes the certificate there; false when nothing was written.
    bool saveCertificate();

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;

private:
    // The validity line and the "valid until" row, marked as the certificate table marks
    // the certificate.
    void showValidity(const X509* cert);
    void markValidUntilRow(const CertValidityMark& mark);

    std::unique_ptr<Ui::CertificateDetails> m_ui;
    QByteArray m_der;
};
