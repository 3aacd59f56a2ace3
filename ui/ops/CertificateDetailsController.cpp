#include "ui/ops/CertificateDetailsController.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPalette>
#include <QSaveFile>
#include <QStyle>

#include "cert/CertDisplayFields.h"
#include "cert/CertificateDetails.h"
#include "cert/X509Ptr.h"
#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui_CertificateDetails.h"

namespace {

X509Ptr Decode(const QByteArray& der) {
    return X509Ptr(CertDisplayFields::parseCertData(
        reinterpret_cast<const unsigned char*>(der.constData()), static_cast<int>(der.size())));
}

}  // namespace

CertificateDetailsController::CertificateDetailsController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

CertificateDetailsController::~CertificateDetailsController() = default;

void CertificateDetailsController::initParam(const QString& lang, const QByteArray& der) {
    setLang(lang);
    m_der = der;
}

void CertificateDetailsController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::CertificateDetails>();
    m_ui->setupUi(window);
    // The window opens wide enough for the longest value (a fingerprint) where the screen
    // allows; narrower, the table scrolls sideways rather than cutting a value.
    m_ui->fieldTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_ui->_done, &QPushButton::clicked, this, &CertificateDetailsController::done);
    connect(m_ui->saveButton, &QPushButton::clicked, this,
            &CertificateDetailsController::saveCertificate);
}

void CertificateDetailsController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("Certificate_Windows_View_Cert")));
    m_ui->saveButton->setText(localized(XOV_KEY("CertDetail_Save")));
    m_ui->_done->setText(localized(XOV_KEY("OK")));
    ApplyAccessibleTexts(
        {
            {m_ui->fieldTable, XOV_KEY("CertDetail_Fields"), XOV_KEY("CertDetail_Fields_Desc")},
            {m_ui->saveButton, nullptr, XOV_KEY("CertDetail_Save_Desc")},
            {m_ui->_done, nullptr, XOV_KEY("Dialog_Close_Desc")},
        },
        lang());
    const X509Ptr cert = Decode(m_der);
    const CertificateDetails details(cert.get(),
                                     [this](const char* key) { return localized(key); });
    QTableWidget* table = m_ui->fieldTable;
    table->setRowCount(static_cast<int>(details.fields().size()));
    int row = 0;
    for (const CertificateDetails::Field& field : details.fields()) {
        table->setItem(row, 0, new QTableWidgetItem(localized(field.captionKey)));
        auto* value = new QTableWidgetItem(field.value);
        value->setToolTip(field.value);
        table->setItem(row, 1, value);
        ++row;
    }
    showValidity(cert != nullptr, details.validity());
}

void CertificateDetailsController::showValidity(bool decoded,
                                                CertificateDetails::Validity validity) {
    using Validity = CertificateDetails::Validity;
    const char* key = XOV_KEY("Certificate_Unreadable");
    if (decoded) {
        key = validity == Validity::Expired       ? XOV_KEY("CertDetail_Status_Expired")
              : validity == Validity::NotYetValid ? XOV_KEY("CertDetail_Status_NotYetValid")
                                                  : XOV_KEY("CertDetail_Status_Valid");
    }
    const bool good = decoded && validity == Validity::Valid;
    m_ui->validityLabel->setText(localized(key));
    QPalette palette = m_ui->validityLabel->style()->standardPalette();
    palette.setColor(QPalette::WindowText,
                     good ? QColor(0x1b, 0x5e, 0x20) : QColor(0xb0, 0x00, 0x20));
    m_ui->validityLabel->setPalette(palette);
}

bool CertificateDetailsController::saveCertificate() {
    const QString pem = localized(XOV_KEY("CertDetail_Filter_Pem"));
    const QString der = localized(XOV_KEY("CertDetail_Filter_Der"));
    QString chosenFilter = pem;
    const QString path = QFileDialog::getSaveFileName(
        window(), localized(XOV_KEY("CertDetail_Save")), QStringLiteral("certificate.pem"),
        pem + QStringLiteral(";;") + der, &chosenFilter);
    if (path.isEmpty()) {
        return false;
    }
    const X509Ptr cert = Decode(m_der);
    const QByteArray bytes = CertificateDetails::encode(
        cert.get(), chosenFilter == der ? CertificateDetails::Encoding::Der
                                        : CertificateDetails::Encoding::Pem);
    QSaveFile file(path);
    const bool saved = !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                       file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        QMessageBox::warning(window(), localized(XOV_KEY("CertDetail_Save")),
                             localized(XOV_KEY("CertDetail_SaveFailed")).arg(path));
    }
    return saved;
}
