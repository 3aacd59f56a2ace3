/*
 * Shows one certificate, held as DER bytes, in a two-column table with a coloured validity line,
 * and writes it to a file on request. initParam() has to supply the bytes, and loadInterface() the
 * widgets, before applyLanguage() fills the window. The decoded certificate is not kept: filling
 * the table and saving each decode the bytes anew. The rows are filled before showValidity() runs,
 * since it also marks one of them.
 */
#include "ui/ops/CertificateDetailsController.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSaveFile>
#include <QStyle>

#include "cert/CertDisplayFields.h"
#include "cert/CertificateDetails.h"
#include "cert/X509Ptr.h"
#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/common/CertValidityMark.h"
#include "ui/common/MarkColors.h"
#include "ui/common/SaveFolder.h"
#include "ui/ops/CertFileFormat.h"
#include "ui_CertificateDetails.h"

namespace {

X509Ptr Decode(const QByteArray& der) {
    return X509Ptr(CertDisplayFields::parseCertData(
        reinterpret_cast<const unsigned char*>(der.constData()), static_cast<int>(der.size())));
}

}  // namespace

CertificateDetailsController::CertificateDetailsController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Defined here, where the generated Ui class is complete: the unique_ptr in the header sees only
// its forward declaration and could not delete it there.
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
    // The callback lets the details look up texts in the dialog's language. Captions come back as
    // keys and are localized in the loop below.
    const CertificateDetails details(cert.get(),
                                     [this](const char* key) { return localized(key); });
    QTableWidget* table = m_ui->fieldTable;
    // Hidden, but a screen reader names the columns by them.
    table->setHorizontalHeaderLabels({localized(XOV_KEY("CertDetail_Column_Field")),
                                      localized(XOV_KEY("CertDetail_Column_Value"))});
    // The rows must exist before setItem() can place anything in them. The table owns its items
    // and deletes the ones it replaces, so it can be filled again.
    table->setRowCount(static_cast<int>(details.fields().size()));
    int row = 0;
    for (const CertificateDetails::Field& field : details.fields()) {
        table->setItem(row, 0, new QTableWidgetItem(localized(field.captionKey)));
        auto* value = new QTableWidgetItem(field.value);
        value->setToolTip(field.value);
        table->setItem(row, 1, value);
        ++row;
    }
    showValidity(cert.get());
}

void CertificateDetailsController::showValidity(const X509* cert) {
    const CertValidityMark mark = CertValidityMark::now(cert);
    // This text stays for the status Unknown, whose case leaves it alone.
    QString text = localized(XOV_KEY("Certificate_Unreadable"));
    switch (mark.status()) {
        case CertValidity::Status::Valid:
            text = localized(XOV_KEY("CertDetail_Status_Valid"));
            break;
        case CertValidity::Status::Expiring:
            text = mark.toolTip(lang());
            break;
        case CertValidity::Status::Expired:
            text = localized(XOV_KEY("CertDetail_Status_Expired"));
            break;
        case CertValidity::Status::NotYetValid:
            text = localized(XOV_KEY("CertDetail_Status_NotYetValid"));
            break;
        case CertValidity::Status::Unknown:
            break;
    }
    m_ui->validityLabel->setText(text);
    // Expired, not yet valid and unknown share the error colour; only Valid and Expiring are told
    // apart from it.
    const MarkColors::Kind kind =
        mark.status() == CertValidity::Status::Valid      ? MarkColors::Kind::Good
        : mark.status() == CertValidity::Status::Expiring ? MarkColors::Kind::Warning
                                                          : MarkColors::Kind::Error;
    m_ui->validityLabel->setPalette(
        MarkColors::marked(kind, QApplication::palette(m_ui->validityLabel)));
    markValidUntilRow(mark);
}

// Finds the row by its caption, compared with the same localized text that applyLanguage() wrote
// into column 0. It therefore has to run after the table is filled, and in the same language.
void CertificateDetailsController::markValidUntilRow(const CertValidityMark& mark) {
    const QString caption = localized(XOV_KEY("CertDetail_NotAfter"));
    for (int row = 0; row < m_ui->fieldTable->rowCount(); ++row) {
        QTableWidgetItem* value = m_ui->fieldTable->item(row, 1);
        if (m_ui->fieldTable->item(row, 0)->text() != caption || value == nullptr) {
            continue;
        }
        if (mark.isMarked()) {
            value->setForeground(mark.color());
            value->setIcon(mark.icon());
            // The value stays first in the tooltip, as in unmarked rows, and the mark's own text
            // goes on a line below it.
            value->setToolTip(value->text() + QLatin1Char('\n') + mark.toolTip(lang()));
        }
    }
}

bool CertificateDetailsController::saveCertificate() {
    const QString pem = localized(XOV_KEY("CertDetail_Filter_Pem"));
    const QString der = localized(XOV_KEY("CertDetail_Filter_Der"));
    // getSaveFileName() starts with this filter and writes back the one the user ended on. That is
    // why it can be compared with the DER text afterwards, and why PEM is the default.
    QString chosenFilter = pem;
    const QString chosenPath = QFileDialog::getSaveFileName(
        window(), localized(XOV_KEY("CertDetail_Save")),
        SaveFolder::startPath(QStringLiteral("certificate.pem")), pem + QStringLiteral(";;") + der,
        &chosenFilter, QFileDialog::DontUseNativeDialog);
    // An empty path means that the dialog was cancelled, which is no failure and gets no message.
    if (chosenPath.isEmpty()) {
        return false;
    }
    // The path may gain an extension here, so format.path, not chosenPath, is the one written and
    // named in the failure message.
    const CertFileFormat format = CertFileFormat::forPath(
        chosenPath, chosenFilter == der ? CertificateDetails::Encoding::Der
                                        : CertificateDetails::Encoding::Pem);
    const X509Ptr cert = Decode(m_der);
    const QByteArray bytes = CertificateDetails::encode(cert.get(), format.encoding);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed save
    // leaves a file already there as it was.
    QSaveFile file(format.path);
    // The steps stop at the first failure: without encoded bytes the file is not opened, and a
    // short write is not committed.
    const bool saved = !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                       file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        QMessageBox::warning(window(), localized(XOV_KEY("CertDetail_Save")),
                             localized(XOV_KEY("CertDetail_SaveFailed")).arg(format.path));
    }
    return saved;
}
