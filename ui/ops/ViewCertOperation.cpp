#include "ui/ops/ViewCertOperation.h"

#include <QMetaObject>
#include <QWidget>

#include "cert/CertDisplayFields.h"
#include "cert/X509Ptr.h"
#include "token/CMivraCertItem.h"
#include "token/CP11Inter.h"
#include "token/ITokenService.h"
#include "ui/ops/CertificateDetailsController.h"
#include "ui/ops/ViewCertWindowController.h"

void ViewCertOperation::btnViewCert() {
    queueDisplay(m_context.selectedCertItem());
}

void ViewCertOperation::CertDoubleClick(int clickedRow) {
    if (clickedRow < 0) {
        return;
    }
    QMetaObject::invokeMethod(
        m_context.dialogParent(),
        [this, clickedRow] {
            if (const KeyOperationContext::CertItem cert = m_context.certItemAtRow(clickedRow)) {
                display(*cert);
            }
        },
        Qt::QueuedConnection);
}

void ViewCertOperation::queueDisplay(KeyOperationContext::CertItem cert) {
    if (!cert) {
        return;
    }
    // The item shares ownership of its key list, so it outlives a reload meanwhile.
    QMetaObject::invokeMethod(
        m_context.dialogParent(), [this, cert = std::move(cert)] { display(*cert); },
        Qt::QueuedConnection);
}

void ViewCertOperation::display(const CMivraCertItem& cert) {
    // The details viewer decodes and saves any X.509 certificate; the short view is for the
    // maker's SM2 certificates only, not P-256 or P-384 ones nor any of a standard token.
    if (cert.m_algorithm != CP11Inter::kAlgorithmSM2 || ITokenService::Current().IsStandard()) {
        showRsaCertificate(cert);
    } else {
        showSm2Certificate(cert);
    }
}

void ViewCertOperation::showRsaCertificate(const CMivraCertItem& cert) {
    const QByteArray der(reinterpret_cast<const char*>(cert.m_pCert.get()),
                         static_cast<qsizetype>(cert.m_certLen));
    // A certificate that does not decode has no details to show.
    if (!X509Ptr(CertDisplayFields::parseCertData(cert.m_pCert.get(),
                                                  static_cast<int>(cert.m_certLen)))) {
        return;
    }
    CertificateDetailsController viewer(m_context.dialogParent());
    viewer.initParam(m_context.lang(), der);
    viewer.runModalDialog();
}

void ViewCertOperation::showSm2Certificate(const CMivraCertItem& cert) {
    const X509Ptr x509(
        CertDisplayFields::parseCertData(cert.m_pCert.get(), static_cast<int>(cert.m_certLen)));
    QString dn;
    CertDisplayFields::getDN(x509.get(), &dn);
    ViewCertWindowController dialog(m_context.dialogParent());
    dialog.initParam(m_context.lang(), CertDisplayFields::getSubject(x509.get()),
                     CertDisplayFields::getIssuer(x509.get()),
                     CertDisplayFields::getStartTime(x509.get()),
                     CertDisplayFields::getEndTime(x509.get()), dn);
    dialog.setValidityMark(CertValidityMark::now(x509.get()));
    dialog.runModalDialog();
}
