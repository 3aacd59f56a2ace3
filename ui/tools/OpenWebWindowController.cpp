/*
 * Lets the user pick one of two options, open or close, and keeps the answer in m_bWebFlag.
 * initParam supplies the current value, awakeFromNib preselects the matching radio button, and OK
 * writes the new value back; Cancel leaves the flag as it was. A notice that a device was removed
 * also ends the dialog as a cancel.
 */
#include "ui/tools/OpenWebWindowController.h"

#include <syslog.h>

#include <QButtonGroup>
#include <QDialog>

#include "ui/common/AccessibleTexts.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "ui/tools/ui_OpenWebWindowController.h"

namespace {

// Columns of the matrix.
constexpr int kOpenColumn = 0;
// Column numbers run opposite to the flag: column 0 is flag 1, column 1 is flag 0.
constexpr int kCloseColumn = 1;

}  // namespace

OpenWebWindowController::OpenWebWindowController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// The registered handler captures this, so it must not stay registered after the object is gone.
OpenWebWindowController::~OpenWebWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Must come before awakeFromNib, which selects a button from the flag. The value 1 means open; any
// other value selects close.
void OpenWebWindowController::initParam(const QString& lang, char webFlag) {
    setLang(lang);
    m_bWebFlag = webFlag;
}

void OpenWebWindowController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::OpenWebWindowController>();
    m_ui->setupUi(window);
    // Without explicit ids, QButtonGroup assigns negative ones, and checkedId() would never equal
    // kOpenColumn.
    m_ui->_matrixOpenWeb->setId(m_ui->matrixCellOpen, kOpenColumn);
    m_ui->_matrixOpenWeb->setId(m_ui->matrixCellClose, kCloseColumn);
    connect(m_ui->_done, &QPushButton::clicked, this, &OpenWebWindowController::takeChoiceAndClose);
    connect(m_ui->_cancel, &QPushButton::clicked, this, &OpenWebWindowController::cancel);
}

void OpenWebWindowController::awakeFromNib() {
    (m_bWebFlag == 1 ? m_ui->matrixCellOpen : m_ui->matrixCellClose)->setChecked(true);
    // Posted from the device watcher's thread; the dialog closes on its own thread.
    NotificationCenter::defaultCenter().addObserver(
        this, DeviceNotifications::kDeviceRemoveWindowClose, [this](const QVariantMap&) {
            // Queuing puts the call into this object's own event loop, so the widgets are not
            // touched from the posting thread.
            QMetaObject::invokeMethod(this, &OpenWebWindowController::deviceRemoveCloseWindow,
                                      Qt::QueuedConnection);
        });
    // The base class runs its part after the button is chosen and the observer is registered.
    DialogController::awakeFromNib();
}

void OpenWebWindowController::applyLanguage() {
    window()->setWindowTitle(localized("Dlg_Quick_Login_Title"));
    m_ui->_done->setText(localized("Dlg_Quick_login_Ok"));
    m_ui->_cancel->setText(localized("Dlg_Quick_login_Cancel"));
    m_ui->_box->setTitle(localized("Dlg_Quick_login_State"));
    m_ui->_txtFieldTip->setText(localized("Dlg_Quick_Login_Tip"));
    m_ui->matrixCellOpen->setText(localized("Dlg_Quick_login_Open"));
    m_ui->matrixCellClose->setText(localized("Dlg_Quick_login_Close"));
    ApplyAccessibleTexts(
        {
            {m_ui->matrixCellOpen, nullptr, "Dlg_Quick_login_Open_Desc"},
            {m_ui->matrixCellClose, nullptr, "Dlg_Quick_login_Close_Desc"},
            {m_ui->_done, nullptr, "Dlg_Quick_login_Ok_Desc"},
            {m_ui->_cancel, nullptr, "Dialog_Cancel_Desc"},
        },
        lang());
}

// Turns the column back into the flag: open gives 1, anything else 0, including the -1 that
// checkedId() returns when no button is checked. The flag is set before done(), so it is ready
// when the dialog ends.
void OpenWebWindowController::takeChoiceAndClose() {
    m_bWebFlag = m_ui->_matrixOpenWeb->checkedId() == kOpenColumn ? 1 : 0;
    done();
}

// Runs on the dialog's thread through the queued call. It takes the cancel path, so a choice not
// yet confirmed is dropped.
void OpenWebWindowController::deviceRemoveCloseWindow() {
    cancel();
    syslog(LOG_INFO, "%s", "OpenWebWindowController::deviceRemoveCloseWindow");
}
