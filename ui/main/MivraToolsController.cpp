#include "ui/main/MivraToolsController.h"

#include <algorithm>
#include <tuple>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenManager.h"
#include "token/ITokenService.h"
#include "ui/common/AlertWidth.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "ui/common/ScreenFit.h"
#include "ui/common/TokenWords.h"
#include "ui/main/CertTableDataSource.h"
#include "ui/main/ComboBoxDataSource.h"
#include "ui/main/CurrentRowSelected.h"
#include "ui/main/DeviceWatcher.h"
#include "ui/main/RowOpenKeys.h"
#include "ui/main/ui_MivraTools.h"
#include "ui/tools/RepairTool.h"
#include "ui/tree/ImageAndTextCell.h"
#include "ui/tree/SimpleTreeNode.h"
#include "ui/tree/XOVWindow.h"

namespace {

// The language box is put in place once the window has settled.
constexpr int kLanguageSelectionDelayMs = 200;
constexpr int kLanguageBoxVisibleItems = 10;
// Columns the longest language name takes: "English" has 7 characters, and "简体中文" four
// that are two columns wide each.
constexpr int kLanguageNameColumns = 8;

// Callers get these as plain numbers, as the header promises for showAlertBlock, so the values are
// part of its contract.
constexpr qint64 kFirstButton = 1000;
constexpr qint64 kSecondButton = 1001;

}  // namespace

// Members are built in the order the header declares them: the operations, m_webLogin among them,
// receive *this before rootNode and mMivraManag exist, so their constructors must not call back
// for either. The interface is not loaded here; m_ui stays null until showWindow.
MivraToolsController::MivraToolsController(QString launcherPath, bool quickLoginEnabled,
                                           const QString& homePage)
    : m_launcherPath(std::move(launcherPath)),
      m_quickLoginEnabled(quickLoginEnabled),
      m_webLogin(*this, homePage),
      rootNode(SimpleTreeNode::treeFromDictionary({})),
      mMivraManag(std::make_unique<CMivraTokenManager>()) {}

MivraToolsController::~MivraToolsController() {
    // Observers go before the wait, so that notifications stop adding list work to the queue being
    // drained. The wait comes while the members that this work uses are still alive.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_listWork.waitForDone();
    // The key node belongs to the tree, which goes with the members.
    _selectedKeyTreeNode = nullptr;
}

void MivraToolsController::showWindow() {
    if (m_ui) {
        showAndActivate();
        return;
    }
    // The token service starts and the first key list loads on the pool while the window
    // is built, never on the window's thread: a module may take seconds to start (a card is
    // read at its initialisation). The list's display is queued to the main thread and so
    // comes after the window's set-up; the list is read once the service watches, so no
    // event after it is missed.
    pTokenList.store(nullptr);
    observeNotifications();
    m_listWork.async([] {
        P11ContextInit();
        DeviceWatcher::start();
    });
    NotificationCenter::defaultCenter().postNotification(DeviceNotifications::kXOVDeviceRefresh);
    // Behind the first reload: the keys come first.
    m_listWork.async([this] {
        onMainThread([this, maker = ITokenService::Current().ModuleMaker()] {
            m_moduleMaker = maker;
            showModuleMaker();
        });
    });
    m_ui = std::make_unique<Ui::MivraTools>();
    m_ui->setupUi(this);
    XOVWindow::attach(this);
    awakeFromNib();
    fitScreen();
    // Queued behind a key list that was loaded meanwhile, so that the first paint shows the
    // keys rather than an empty window that is painted again a moment later.
    QMetaObject::invokeMethod(this, &MivraToolsController::showAndActivate, Qt::QueuedConnection);
}

void MivraToolsController::showAndActivate() {
    show();
    // The tab widget lays out its pages only once shown, and repaints all of itself when it
    // does; done now, that comes before the first paint instead of a second one after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    activateWindow();
}

void MivraToolsController::fitScreen() {
    // The designed size may exceed a small screen at a large scale factor.
    if (const QScreen* shown = screen()) {
        resize(size().boundedTo(ScreenFit::room(*shown)).expandedTo(minimumSizeHint()));
    }
}

void MivraToolsController::awakeFromNib() {
    m_ui->tabView->setCurrentIndex(0);
    connect(m_ui->tabView, &QTabWidget::currentChanged, this, &MivraToolsController::tabView);
    initDataSources();

    initLanguageList();
    refreshUILanguage();
    {
        // The box is right when first shown; the delayed call then finds it so.
        const QSignalBlocker held(m_ui->cboxLanguage);
        setLangSelectdIndex();
    }
    QTimer::singleShot(kLanguageSelectionDelayMs, this, &MivraToolsController::setLangSelectdIndex);

    setCertButtonsEnabled(false);
    setKeyButtonsEnabled(false);
    m_ui->mBtnClearKeyInfo->setEnabled(false);
    m_ui->mBtnWebLogin->setEnabled(false);
    m_ui->mBtnInit->setEnabled(false);
    // The repair restarts the UKey's own service; its tool tip says so on other tokens.
    m_ui->mBtnRepair->setEnabled(!ITokenService::Current().IsStandard());

    m_ui->cboxLanguage->setMaxVisibleItems(kLanguageBoxVisibleItems);
    // Each language is named in itself: measuring the names at start would load a Chinese
    // face in this box's font for a box that shows "English", and hinted, that face starts
    // FreeType's autohinter (see ButtonMultiLineCell::titleFont). The box is sized by
    // characters instead; its list measures the names when it opens.
    m_ui->cboxLanguage->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ui->cboxLanguage->setMinimumContentsLength(kLanguageNameColumns);
    m_ui->cboxLanguage->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }

    connectActions();
    keepFocus();
    // The first reload is under way: it gives them back once the keys are shown, so that
    // nothing asks the token service while it starts.
    setListButtonsEnabled(false, true);
}

void MivraToolsController::initDataSources() {
    const auto numberOfItems = [this](const QComboBox* box) {
        return [this, box] { return numberOfItemsInComboBox(box); };
    };
    const auto itemAt = [this](const QComboBox* box) {
        return [this, box](int index) { return comboBox(box, index); };
    };
    m_keyBoxDataSource = new ComboBoxDataSource(numberOfItems(m_ui->cboxSelectedUkey),
                                                itemAt(m_ui->cboxSelectedUkey), this);
    m_ui->cboxSelectedUkey->setModel(m_keyBoxDataSource);
    connect(m_keyBoxDataSource, &QAbstractItemModel::modelReset, this,
            &MivraToolsController::fitKeyBoxToNames);
    connect(m_keyBoxDataSource, &QAbstractItemModel::rowsInserted, this,
            &MivraToolsController::fitKeyBoxToNames);
    connect(m_keyBoxDataSource, &QAbstractItemModel::rowsRemoved, this,
            &MivraToolsController::fitKeyBoxToNames);
    connect(m_keyBoxDataSource, &QAbstractItemModel::dataChanged, this,
            &MivraToolsController::fitKeyBoxToNames);
    m_languageBoxDataSource =
        new ComboBoxDataSource(numberOfItems(m_ui->cboxLanguage), itemAt(m_ui->cboxLanguage), this);
    m_ui->cboxLanguage->setModel(m_languageBoxDataSource);
    m_languageBoxDataSource->reloadData();

    m_certTableDataSource = new CertTableDataSource(
        [this] { return numberOfRowsInTableView(); },
        [this](const QString& column, int row) { return tableView(column, row); },
        [this](int row, int role) { return certRowMark(row, role); }, this);
    QTableView* table = m_ui->certTableView;
    table->setModel(m_certTableDataSource);
    table->setItemDelegateForColumn(0, new ImageAndTextCell(table));
    table->horizontalHeader()->setSectionsMovable(false);
    table->horizontalHeader()->setSectionsClickable(false);
    // The user sizes the columns; they start as equal shares of the width (tabView), since
    // sizing to contents would decode every certificate again.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MivraToolsController::tableViewSelectionIsChanging);
    // A reload drops the row selection without a selection signal.
    connect(m_certTableDataSource, &QAbstractItemModel::modelReset, this,
            &MivraToolsController::tableViewSelectionIsChanging);
}

void MivraToolsController::fitKeyBoxToNames() {
    // The key box is never narrower than its longest key name, even in the smallest window.
    // It is sized by characters rather than to its contents: a box that adjusts to its
    // contents lays itself out and repaints 20 ms after every change of its rows.
    QComboBox* box = m_ui->cboxSelectedUkey;
    const QFontMetrics metrics = box->fontMetrics();
    int longest = 0;
    for (int index = 0; index < box->count(); ++index) {
        longest = std::max(longest, m_keyNameWidths.of(box->font(), box->itemText(index)));
    }
    // The box's size has room for an icon besides the characters; its keys have none.
    constexpr int kIconSpacing = 4;
    const int text = std::max(0, longest - box->iconSize().width() - kIconSpacing);
    const int column = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
    box->setMinimumContentsLength((text + column - 1) / column);
    box->setMinimumWidth(box->sizeHint().width());
}

void MivraToolsController::connectActions() {
    watchSlotChanges();
    for (QComboBox* box : {m_ui->cboxSelectedUkey, m_ui->cboxLanguage}) {
        connect(box, &QComboBox::activated, this,
                [this, box](int index) { comboBoxSelectionDidChange(box, index); });
    }
    for (QPushButton* pinButton : {m_ui->mBtnVerifyPin, m_ui->mBtnChangePin}) {
        connect(pinButton, &QPushButton::clicked, this,
                keyOperation([this, pinButton] { pinButtonClicked(pinButton); }));
    }
    connect(m_ui->certTableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) {
                keyOperation([this, row = index.row()] { CertDoubleClick(row); })();
            });
    new RowOpenKeys(m_ui->certTableView,
                    [this](int row) { keyOperation([this, row] { CertDoubleClick(row); })(); });
    new CurrentRowSelected(m_ui->certTableView);
    // Those on a key do not start while a reload of the list is pending.
    constexpr bool kOnKey = true;
    const std::tuple<QPushButton*, void (MivraToolsController::*)(), bool> operations[] = {
        {m_ui->mBtnViewCert, &MivraToolsController::btnViewCert, kOnKey},
        {m_ui->mBtnDeleteCert, &MivraToolsController::btnDeleteCert, kOnKey},
        {m_ui->mBtnChangeLabel, &MivraToolsController::btnChangeLabel, kOnKey},
        {m_ui->mBtnViewKeyInfo, &MivraToolsController::btnViewKeyInfo, kOnKey},
        {m_ui->mBtnClearKeyInfo, &MivraToolsController::btnClearKeyInfo, kOnKey},
        {m_ui->mBtnWebLogin, &MivraToolsController::btnWebLogin, kOnKey},
        {m_ui->mBtnSystemInfo, &MivraToolsController::btnSystemInfo, !kOnKey},
        {m_ui->mBtnRefresh, &MivraToolsController::btnRefresh, !kOnKey},
        {m_ui->mBtnRepair, &MivraToolsController::btnRepair, !kOnKey},
        {m_ui->mBtnLogoutSys, &MivraToolsController::btnLogoutSys, !kOnKey},
        {m_ui->mBtnInit, &MivraToolsController::btnInitPin, kOnKey},
        {m_ui->mBtnSysCheck, &MivraToolsController::btnSysCheck, !kOnKey},
    };
    for (const auto& [button, action, onKey] : operations) {
        std::function<void()> work = [this, action = action] { (this->*action)(); };
        connect(button, &QPushButton::clicked, this,
                onKey ? keyOperation(std::move(work)) : m_operations.guard(std::move(work)));
    }
    connectCheckActions();
}

// All observers are registered under this, the handle by which the destructor removes them. Their
// lambdas hold a bare pointer to the window, so none may stay registered after it.
void MivraToolsController::observeNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, DeviceNotifications::kXOVDeviceRefresh,
                       [this](const QVariantMap& info) { startRefreshTokenList(info); });
    center.addObserver(this, DeviceNotifications::kXOVDeviceAdd,
                       [this](const QVariantMap& info) { startAddTokenList(info); });
    center.addObserver(this, DeviceNotifications::kXOVDeviceRemove,
                       [this](const QVariantMap& info) { startRemoveTokenList(info); });
    center.addObserver(this, DeviceNotifications::kDeviceRemoveWindowClose,
                       [this](const QVariantMap& info) { deviceRemoveCloseWindow(info); });
}

qint64 MivraToolsController::showAlertBlock(const QString& text, const QString& titleKey,
                                            bool hasCancel) {
    const QString title = TokenWords::localizedStringForKey(titleKey, _lang);
    QMessageBox alert(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    alert.setWindowModality(Qt::ApplicationModal);
    alert.setInformativeText(text);
    QPushButton* cancel = nullptr;
    if (hasCancel) {
        cancel = alert.addButton(TokenWords::localizedStringForKey(QStringLiteral("Cancel"), _lang),
                                 QMessageBox::RejectRole);
    }
    QPushButton* ok = alert.addButton(
        TokenWords::localizedStringForKey(QStringLiteral("OK"), _lang), QMessageBox::AcceptRole);
    QPushButton* first = cancel != nullptr ? cancel : ok;
    alert.setDefaultButton(first);
    alert.setEscapeButton(first);
    AlertWidth::fitLines(alert);
    alert.exec();
    return alert.clickedButton() == first ? kFirstButton : kSecondButton;
}

void MivraToolsController::pinButtonClicked(const QPushButton* button) {
    // Each button has its own flag. With m_verifyButtonSetsPin true, a click on mBtnVerifyPin asks
    // for a new PIN; with it false, the same click verifies the present one.
    const bool setsPin =
        button == m_ui->mBtnVerifyPin ? m_verifyButtonSetsPin : m_changeButtonSetsPin;
    if (setsPin) {
        setPin();
    } else if (button == m_ui->mBtnVerifyPin) {
        btnVerifyPin();
    } else {
        btnChangePin();
    }
}

void MivraToolsController::btnRefresh() {
    // Only a module that shows no token added after its start needs a new start. One that
    // waits for slot events is not finalised under its waiting thread: OpenSC then unloads
    // PC/SC's library while that thread is still inside it.
    m_reinitialiseService =
        !ITokenService::Current().Supports(ITokenService::Feature::AnnouncesNewTokens);
    NotificationCenter::defaultCenter().postNotification(DeviceNotifications::kXOVDeviceRefresh);
}

void MivraToolsController::btnRepair() {
    RepairTool(m_launcherPath).btnRepair(this);
}

void MivraToolsController::btnLogoutSys() {
    // Only the window is closed here; no call is made to the token service.
    close();
}
