/*
 * Shows the state of the machine, the key and the browsers in one list and hands out the same
 * facts as a report. Three sources feed it: initParam before showing, the refresh notification
 * through Refresh, and WebLoginCheck, whose answers arrive later by signal. Each source only
 * updates stored values; applyLanguage then rebuilds the whole list from them. closeDialog cuts
 * the window off from the later news by removing the observer and setting a null language, which
 * the handler of changed tests.
 */
#include "ui/tools/SysInfoWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStyle>
#include <QThread>

#include <string_view>

#include "BuildConfig.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/common/NotificationCenter.h"
#include "ui/common/PinTriesText.h"
#include "ui/common/SaveFolder.h"
#include "ui/tools/SystemEnvironment.h"
#include "ui/tools/WebLoginCheck.h"
#include "ui/tools/ui_SysInfoWindowController.h"
#include "ui/tree/ImageAndTextCell.h"
#include "ui/tree/OutlineViewExtensions.h"

// The web login check is a child of this object and is destroyed with it. Both connections use
// this as their context, so they end with the window controller too.
SysInfoWindowController::SysInfoWindowController(QWidget* parentWindow, ReportFn makeReport)
    : DialogController(parentWindow),
      m_makeReport(std::move(makeReport)),
      m_webLogin(new WebLoginCheck(this)) {
    connect(m_webLogin, &WebLoginCheck::changed, this, [this] {
        // An answer can arrive before the window is built or after closeDialog has set the null
        // language; neither may touch the list.
        if (isWindowLoaded() && !lang().isNull()) {
            refreshUILanguage();
        }
    });
    connect(m_webLogin, &WebLoginCheck::setUpFinished, this,
            [this](const std::vector<BrowserSetup::Result>& results) {
                showSetUp(WebLoginCheck::setUpText(results, lang()));
            });
}

SysInfoWindowController::~SysInfoWindowController() {
    // The observer's function holds this, so it must not outlive the object, even when closeDialog
    // was not called.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SysInfoWindowController::initParam(const QString& lang, const QString& serialNumber,
                                        quint64 remainTimes) {
    setLang(lang);
    m_serialNumber = serialNumber;
    // Tests for null, not for empty: a key with an empty but non-null serial number still counts
    // as connected.
    m_isConnected = !serialNumber.isNull();
    m_remainTimes = remainTimes;
}

bool SysInfoWindowController::isOpen() {
    // The loaded test comes first, so window() is not used before there is a window.
    return isWindowLoaded() && window()->isVisible();
}

void SysInfoWindowController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::SysInfoWindowController>();
    m_ui->setupUi(window);
    // setModel does not take ownership, so the model is a child of the controller.
    arrayController = new QStandardItemModel(0, 2, this);
    m_ui->tableView->setModel(arrayController);
    // The view does not own its delegates either; the parent given here is what frees this one.
    m_ui->tableView->setItemDelegateForColumn(1, new ImageAndTextCell(m_ui->tableView));
    m_ui->tableView->setSortingEnabled(false);
    m_ui->tableView->header()->setSectionsMovable(false);
    m_ui->tableView->header()->setSectionsClickable(false);
    // Each value is read whole: in a window as narrow as a small screen at scale factor 2 the
    // columns keep their texts' widths and the list scrolls sideways.
    m_ui->tableView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->tableView->header()->setStretchLastSection(false);
    connect(m_ui->doneButton, &QPushButton::clicked, this, &SysInfoWindowController::done);
    connect(m_ui->copyReportButton, &QPushButton::clicked, this,
            &SysInfoWindowController::copyReport);
    connect(m_ui->saveReportButton, &QPushButton::clicked, this,
            &SysInfoWindowController::saveReport);
    connect(m_ui->setUpBrowsersButton, &QPushButton::clicked, this,
            &SysInfoWindowController::setUpBrowsers);
}

// Starts following the refreshes and starts the first web login check. check() emits changed
// before it returns, which can rebuild the list, so it comes after the base class has done its
// part.
void SysInfoWindowController::awakeFromNib() {
    NotificationCenter::defaultCenter().addObserver(
        this, kSysInfoRefresh, [this](const QVariantMap& userInfo) {
            // The handler may run on the posting thread, but widgets may be touched only on their
            // own. From another thread the call is queued with its own copy of userInfo.
            if (QThread::currentThread() == thread()) {
                Refresh(userInfo);
            } else {
                QMetaObject::invokeMethod(
                    this, [this, userInfo] { Refresh(userInfo); }, Qt::QueuedConnection);
            }
        });
    DialogController::awakeFromNib();
    m_webLogin->check();
}

// Rebuilds every text and row from the stored values, so a change of language and a change of data
// take the same path.
void SysInfoWindowController::applyLanguage() {
    window()->setWindowTitle(localized("STR_ID_SYS_DETECT"));
    m_ui->doneButton->setText(localized("OK"));
    m_ui->copyReportButton->setText(localized("STR_ID_REPORT_COPY"));
    m_ui->saveReportButton->setText(localized("STR_ID_REPORT_SAVE"));
    m_ui->setUpBrowsersButton->setText(localized("WebLogin_Set_Up"));
    // Off while a check or set-up process runs, because WebLoginCheck would drop the request. It
    // emits changed after starting a process and after a check ends, which brings the button up to
    // date.
    m_ui->setUpBrowsersButton->setEnabled(!m_webLogin->isRunning());
    ApplyAccessibleTexts(
        {
            {m_ui->tableView, "STR_ID_SYS_DETECT_Table", "STR_ID_SYS_DETECT_Table_Desc"},
            {m_ui->copyReportButton, nullptr, "STR_ID_REPORT_COPY_Desc"},
            {m_ui->saveReportButton, nullptr, "STR_ID_REPORT_SAVE_Desc"},
            {m_ui->setUpBrowsersButton, nullptr, "WebLogin_Set_Up_Desc"},
            {m_ui->doneButton, nullptr, "Dialog_Close_Desc"},
        },
        lang());
    // Removes the rows only; the model and its two columns stay attached to the view.
    arrayController->removeRows(0, arrayController->rowCount());
    arrayController->setHorizontalHeaderLabels(
        {localized("STR_CHECK_LIST_COLUMN1"), localized("STR_CHECK_LIST_COLUMN2")});
    const char* result = resultKey();
    // Compares the characters through string_view, since two equal literals need not share an
    // address.
    const QIcon state = QApplication::style()->standardIcon(
        result == std::string_view("Dlg_SysCheck_Success") ? QStyle::SP_DialogApplyButton
                                                           : QStyle::SP_MessageBoxWarning);
    addRow("STR_CHECK_LIST_ITEM1", SystemEnvironment::GetSystemsVersion());
    addRow("STR_CHECK_LIST_ITEM2", browserText());
    addRow("STR_CHECK_LIST_ITEM3", QString::fromLatin1(buildconfig::kVersion));
    addRow("STR_CHECK_LIST_ITEM4",
           m_isConnected ? PinTriesText::of(static_cast<uint8_t>(m_remainTimes), lang())
                         : localized("Dlg_SysCheck_NoKey"));
    addRow("STR_CHECK_LIST_ITEM5",
           m_isConnected
               ? QStringLiteral("%1 %2").arg(m_serialNumber, localized("Dlg_SysCheck_value1"))
               : localized("Dlg_SysCheck_value5"));
    addRow("STR_CHECK_LIST_ITEM6", localized(result), state);
    addWebLoginRows();
    m_ui->tableView->resizeColumnToContents(0);
    // Removing the rows also removed the selection, so the first row is selected anew.
    OutlineViewExtensions::selectItems(*m_ui->tableView, {arrayController->index(0, 0)}, false);
}

// nameKey is a text key and is translated here, while status must already be the text to show. The
// items are made read-only because standard items are editable by default; the model owns them
// once they are appended.
void SysInfoWindowController::addRow(const char* nameKey, const QString& status,
                                     const QIcon& icon) {
    auto* value = new QStandardItem(icon, status);
    value->setEditable(false);
    auto* name = new QStandardItem(localized(nameKey));
    name->setEditable(false);
    arrayController->appendRow({name, value});
}

// The first failing test decides, from the most basic one on. With no key the tries are not looked
// at; with a key at 0 tries the answer is the blocked PIN, whatever the browsers say; with 3 tries
// and browsers of which none is ready, it is the browser text.
const char* SysInfoWindowController::resultKey() const {
    if (!m_isConnected) {
        return "Dlg_SysCheck_value3";
    }
    // A key whose PIN is blocked has not passed: it cannot be used until it is unblocked.
    if (m_remainTimes == 0) {
        return "Dlg_SysCheck_PinBlocked";
    }
    // Nor has a key that no installed browser can use for the bank's web site.
    if (m_webLogin->hasBrowsers() && !m_webLogin->anyBrowserReady()) {
        return "Dlg_SysCheck_No_Browser";
    }
    return "Dlg_SysCheck_Success";
}

// Does not go through addRow, because these names arrive translated and addRow would look them up
// as keys.
void SysInfoWindowController::addWebLoginRows() {
    QStyle* style = QApplication::style();
    for (const WebLoginCheck::Row& row : m_webLogin->rows(lang())) {
        auto* value = new QStandardItem(style->standardIcon(row.ok ? QStyle::SP_DialogApplyButton
                                                                   : QStyle::SP_MessageBoxWarning),
                                        row.status);
        value->setEditable(false);
        auto* name = new QStandardItem(row.name);
        name->setEditable(false);
        arrayController->appendRow({name, value});
    }
}

// Returns at once; the outcome comes back through setUpFinished, which calls showSetUp.
void SysInfoWindowController::setUpBrowsers() {
    m_webLogin->setUp();
}

void SysInfoWindowController::showSetUp(const QString& text) {
    if (!isWindowLoaded()) {
        return;
    }
    // The box belongs to the check window and deletes itself when closed, so no pointer to it is
    // kept.
    auto* box = new QMessageBox(QMessageBox::Information, localized("WebLogin_Set_Up_Title"), text,
                                QMessageBox::NoButton, window());
    box->addButton(localized("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and not waited for: the check window goes on following its refreshes.
    box->open();
}

// Both parts are made at the moment of the call, so the report can be newer than the rows on
// screen for the key part.
QString SysInfoWindowController::report() const {
    return m_makeReport() + m_webLogin->reportText();
}

// Gives the missing text without a name, the name alone without a version, and otherwise both with
// a blank between.
QString SysInfoWindowController::browserText() const {
    const SystemEnvironment::Browser browser = SystemEnvironment::GetBroswerVersion();
    if (browser.name.isEmpty()) {
        return localized("STR_ID_VALUE_MISSING");
    }
    return browser.version.isEmpty() ? browser.name
                                     : QStringLiteral("%1 %2").arg(browser.name, browser.version);
}

// Without user info only the connection flag changes: the old serial number and tries stay stored,
// but the rows do not show them. With user info all three values are replaced, so the sender must
// fill them all; an absent number of tries would read as 0, which resultKey takes for a blocked
// PIN.
void SysInfoWindowController::Refresh(const QVariantMap& userInfo) {
    if (userInfo.isEmpty()) {
        m_isConnected = false;
    } else {
        setLang(userInfo.value(kSysInfoLang).toString());
        m_serialNumber = userInfo.value(kSysInfoSerial).toString();
        m_isConnected = true;
        m_remainTimes = userInfo.value(kSysInfoRemain).toUInt();
    }
    refreshUILanguage();
}

void SysInfoWindowController::closeDialog() {
    DialogController::closeDialog();
    NotificationCenter::defaultCenter().removeObserver(this);
    // A null language makes the handler of changed ignore a check that ends after closing.
    setLang(QString());
    m_serialNumber.clear();
}

void SysInfoWindowController::copyReport() {
    QGuiApplication::clipboard()->setText(report());
}

void SysInfoWindowController::saveReport() {
    // Qt's own file dialog, the same on every desktop.
    const QString path =
        QFileDialog::getSaveFileName(window(), localized("STR_ID_REPORT_SAVE"),
                                     SaveFolder::startPath(QStringLiteral("ukey-report.txt")),
                                     QString(), nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means the file dialog was cancelled, which is no error and shows no warning.
    if (!path.isEmpty() && !saveReportTo(path)) {
        QMessageBox::warning(window(), localized("STR_ID_SYS_DETECT"),
                             localized("STR_ID_REPORT_SAVE_FAILED").arg(path));
    }
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves an
// existing file as it was. commit also returns false after an earlier write error, which is why
// the result of write is not tested.
bool SysInfoWindowController::saveReportTo(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    file.write(report().toUtf8());
    return file.commit();
}
