/*
 * Fills the warning dialog from its generated form: OK and Cancel are wired to the done and cancel
 * of the controller, and the fixed texts are looked up for the current language. The text naming
 * the key and certificate comes from the caller through setCertificateText, apart from the
 * language pass.
 */
#include "ui/ops/DeleteCertWarningWindowController.h"

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui_DeleteCertWarningWindowController.h"

DeleteCertWarningWindowController::DeleteCertWarningWindowController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Defined here because unique_ptr can delete the form only where
// Ui::DeleteCertWarningWindowController is a complete type, which the header merely declares.
DeleteCertWarningWindowController::~DeleteCertWarningWindowController() = default;

void DeleteCertWarningWindowController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::DeleteCertWarningWindowController>();
    m_ui->setupUi(window);
    connect(m_ui->_done, &QPushButton::clicked, this, &DeleteCertWarningWindowController::done);
    connect(m_ui->_cancel, &QPushButton::clicked, this, &DeleteCertWarningWindowController::cancel);
}

void DeleteCertWarningWindowController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("Certificate_Windows_Delete_Cert")));
    m_ui->_info1->setText(localized(XOV_KEY("STR_ID_C_DELCERT_WARNING_1")));
    m_ui->_info2->setText(localized(XOV_KEY("STR_ID_C_DELCERT_WARNING_2")));
    m_ui->_done->setText(localized(XOV_KEY("OK")));
    m_ui->_cancel->setText(localized(XOV_KEY("Cancel")));
    ApplyAccessibleTexts(
        {
            {m_ui->_done, nullptr, XOV_KEY("STR_ID_C_DELCERT_OK_Desc")},
            {m_ui->_cancel, nullptr, XOV_KEY("Dialog_Cancel_Desc")},
        },
        lang());
}

void DeleteCertWarningWindowController::setCertificateText(const QString& text) {
    // Called for its effect, with the result dropped: m_ui stays null until loadInterface has run,
    // and the next line dereferences it.
    window();
    m_ui->_certificate->setText(text);
    m_ui->_certificate->setProperty("showsKeyData", true);
}

QWidget* DeleteCertWarningWindowController::initialFocus() const {
    return m_ui->_cancel;
}
