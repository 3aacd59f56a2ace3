// The main window: the plugged keys in the key box, the chosen key's certificates in the
// table, the operation buttons and their rules, the interface language, and the list work
// that follows keys being plugged, pulled and changed.
//
// Everything here runs on the main thread, except the notification observers, which may run
// on the device watcher's thread and only queue work. Key lists are immutable snapshots of
// the token manager, so the main thread reads them while a reload builds the next one.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "cert/X509Ptr.h"
#include "ui/common/BackgroundQueue.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/OperationGate.h"
#include "ui/common/SlotDialogRegistry.h"
#include "ui/common/TextWidths.h"
#include "ui/ops/ChangeLabelOperation.h"
#include "ui/ops/ChangePinOperation.h"
#include "ui/ops/ClearKeyOperation.h"
#include "ui/ops/DeleteCertOperation.h"
#include "ui/ops/SetPinOperation.h"
#include "ui/ops/SetPinPrompt.h"
#include "ui/ops/UnblockPinOperation.h"
#include "ui/ops/VerifyPinOperation.h"
#include "ui/ops/ViewCertOperation.h"
#include "ui/ops/ViewKeyInfoOperation.h"
#include "ui/tools/KeyStatusOperation.h"
#include "ui/tools/SystemCheckOperation.h"
#include "ui/tools/WebLoginOperation.h"

class CMivraCertItem;
class CMivraTokenItem;
class CMivraTokenList;
class CMivraTokenManager;
class ComboBoxDataSource;
class FocusKeeper;
class CertTableDataSource;
class QComboBox;
class QLabel;
class QPushButton;
class SimpleTreeNode;
class TreeNode;

namespace Ui {
class MivraTools;
}

class MivraToolsController : public QMainWindow, public KeyOperationContext {
    Q_OBJECT

public:
    // quickLoginEnabled: whether the quick-login button is offered at all; homePage: the
    // bank's page that quick login opens.
    explicit MivraToolsController(QString launcherPath = buildconfig::kPkexecPath,
                                  bool quickLoginEnabled = buildconfig::kQuickLoginEnabled,
                                  const QString& homePage = buildconfig::kHomePageAddress);
    ~MivraToolsController() override;

    // Loads the interface on the first call, then shows the window: at once on later calls,
    // on the first from the event loop, after the work queued meanwhile.
    void showWindow();

    // A warning alert over the whole application; its message is the text of titleKey, its
    // explanation `text`. Returns 1000 for the first button (Cancel with hasCancel, else OK)
    // and 1001 for OK after Cancel.
    qint64 showAlertBlock(const QString& text, const QString& titleKey, bool hasCancel) override;

    // Applies a choice in the key box (-1: none) to the selected key node and the buttons.
    void setUKeyComboBoxSelectedAtIndex(qint64 index);
    // Asks for a reload of one key; callable from any thread.
    void refreshUKey(uint32_t slotID) override;
    // Redraws the tree from the current key list on the main thread.
    void ShowTokenListInMainThread() override;
    // A line the status line shows from now on, in the window's language: the text of key
    // with its one argument (a module setting the start did not take).
    void setStartNote(const char* key, const QString& argument);
    // The key operations; each is a call into its own class.
    void btnVerifyPin() { m_verifyPin.btnVerifyPin(); }
    // Also queued by a list display that chooses a key without a PIN.
    void setPin() { m_setPinPrompt.ask(); }
    void btnChangePin() { m_changePin.btnChangePin(); }
    void btnViewCert() { m_viewCert.btnViewCert(); }
    void CertDoubleClick(int clickedRow) { m_viewCert.CertDoubleClick(clickedRow); }
    void btnDeleteCert() { m_deleteCert.btnDeleteCert(); }
    void btnChangeLabel() { m_changeLabel.btnChangeLabel(); }
    void btnViewKeyInfo() { m_viewKeyInfo.btnViewKeyInfo(); }
    void btnClearKeyInfo() { m_clearKey.btnClearKeyInfo(); }
    void btnInitPin() { m_unblockPin.btnInitPin(); }
    void btnSysCheck() { m_keyStatus.btnSysCheck(); }
    void btnWebLogin() { m_webLogin.btnWebLogin(); }
    // Opens the bank's site when the first key's quick-login flag is set; from any thread.
    void openWebUrlWithSafari() { m_webLogin.openWebUrlWithSafari(); }
    void btnSystemInfo() { m_systemCheck.btnSystemInfo(); }
    // Refreshes open system check windows with the first key's data; from any thread.
    void RefreahSysInfo() { m_systemCheck.RefreahSysInfo(); }

    TreeNode* selectedKeyTreeNode() const { return _selectedKeyTreeNode; }

    // What the key operations use of the window.
    QWidget* dialogParent() override { return this; }
    QString lang() const override { return _lang; }
    uint32_t selectedSlotID() const override;
    std::shared_ptr<const CMivraTokenList> tokenList() const override { return pTokenList.load(); }
    TokenItem LookupTokenItem(uint32_t slotID) const override;
    CertItem selectedCertItem() const override { return _selectedCertItem; }
    CertItem certItemAtRow(int row) const override;
    CMivraTokenManager& tokenManager() override { return *mMivraManag; }
    SlotDialogRegistry& slotDialogs() override { return m_slotDialogs; }
    void changePinButtonToChangeMode() override;
    void unhighlightChangePin() override;
    QString keyRowName(uint32_t slotID) const override;
    void renameKeyRow(uint32_t slotID, const QString& label) override;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    friend struct MivraToolsControllerProbe;

    using TokenList = std::shared_ptr<const CMivraTokenList>;

    // Window set-up, right after the interface is loaded.
    void awakeFromNib();
    // Keeps the window within the screen it opens on.
    void fitScreen();
    void showAndActivate();
    void initDataSources();
    void fitKeyBoxToNames();
    void connectActions();
    void observeNotifications();

    // Language.
    static QString getLang();
    void initLanguageList();
    void setLangSelectdIndex();
    void setLang(const QString& lang);
    void refreshUILanguage();
    void retitleTabs();
    void refreshAccessibleTexts();
    // The maker named on the About tab: the UKey's, or the standard module's own.
    void showModuleMaker();

    // Selection boxes, certificate table and tabs.
    int numberOfItemsInComboBox(const QComboBox* box) const;
    QString comboBox(const QComboBox* box, int index) const;
    void comboBoxSelectionDidChange(QComboBox* box, int index);
    void languageSelectionDidChange(int index);
    void keySelectionDidChange(int index);
    int numberOfRowsInTableView() const;
    QString tableView(const QString& columnIdentifier, int row) const;
    // The validity mark of a row's certificate for a role of the table.
    QVariant certRowMark(int row, int role) const;
    void tableViewSelectionIsChanging();
    void tabView(int index);
    void makeAboutTextsSelectable();
    void shareCertColumns();
    void setCertButtonsEnabled(bool enabled);
    void setKeyButtonsEnabled(bool enabled);
    // A standard token changes its label only by being erased: its button stays disabled.
    static bool labelChangeSupported();
    // The PIN buttons of the chosen key: set mode while it has no PIN, else change mode.
    void setPinButtonsMode(bool setMode);
    void pinButtonClicked(const QPushButton* button);
    void showPinState();
    // The unblock and status check buttons: their actions and rules.
    void connectCheckActions();
    void setCheckButtonsEnabled();
    // Disables, with the reason as tool tip, what the chosen token's flags forbid
    // (TokenLimits); called after every rule that enables those buttons.
    void applyTokenLimits();
    // The table's validity marks follow the clock: a timer to the next moment a shown
    // certificate's mark changes repaints the rows then.
    void scheduleMarkChange();
    void repaintMarks();

    // Actions.
    void btnRefresh();
    void btnRepair();
    void btnLogoutSys();

    // Device notifications and list work.
    static void P11ContextInit();
    void startRefreshTokenList(const QVariantMap& userInfo);
    void startAddTokenList(const QVariantMap& userInfo);
    void startRemoveTokenList(const QVariantMap& userInfo);
    // List work for the notification's key: `change` makes the list then shown. Without a
    // slot id nothing changes.
    void startSlotListChange(const QVariantMap& userInfo,
                             std::function<TokenList(uint32_t slotID)> change);
    // A plug's or pull's list work, on the main thread: Refresh is off while it runs long.
    void watchSlotChanges();
    void beginSlotChange();
    void endSlotChange();
    void deviceRemoveCloseWindow(const QVariantMap& userInfo);
    void onMainThread(std::function<void()> work);
    void setListButtonsEnabled(bool enabled, bool withSystemInfo);
    // A reload of the list is asked for: from then until it is shown, the list stays as it
    // is, Refresh is off, no key operation starts and the key box's hint says the keys are
    // being read.
    void holdListForRead();
    void beginListRead();
    void releaseListAfterRead();
    // A key operation's slot: through the operation gate, and once no reload is pending.
    std::function<void()> keyOperation(std::function<void()> work);

    // The status line that says why plugged keys are missing from the list; hidden when
    // none is.
    void showKeyListFaults();
    QString keyListFaultText(const CMivraTokenList& list) const;

    // Keyboard focus: back on the user's control after reloads and dialogs, never on Exit
    // by itself.
    void keepFocus();
    QWidget* focusFallback() const;

    // Key tree.
    // Brings the tree up to the current key list, touching only the keys that changed.
    void updateOutlineView();
    // The tree of the current key list, not yet in the window.
    std::vector<std::unique_ptr<TreeNode>> keyNodes() const;
    // The key box's texts.
    QStringList keyNames() const;
    void insertCertToTokenNode(TreeNode* tokenNode, const CMivraTokenItem& tokenItem) const;
    // The key chosen after a display: the chosen key where it still is; the first key when
    // none of the keys shown before is still listed; else none (-1), since another key the
    // holder saw would take the keystroke meant for the one that left.
    int positionAfterDisplay() const;
    void chooseKeyAfterDisplay();
    // Remembers the key of the node now chosen, or forgets the choice after a display.
    void rememberChosenKey();
    // What the empty key box says: the keys are being read, plug in a key, or choose one.
    void showKeyBoxHint();
    void queueSetPinIfNeeded();
    TokenItem selectedTokenItem() const;
    // The payload slot id and certificate index of the chosen key's certificate node at row.
    bool certNodeAt(int row, uint32_t* slotID, int* certIndex) const;
    // The position of a slot's key in the key box; -1 when it is not there.
    int keyNodeIndex(uint32_t slotID) const;

    std::unique_ptr<Ui::MivraTools> m_ui;
    FocusKeeper* m_focusKeeper = nullptr;
    ComboBoxDataSource* m_keyBoxDataSource = nullptr;
    ComboBoxDataSource* m_languageBoxDataSource = nullptr;
    CertTableDataSource* m_certTableDataSource = nullptr;
    TextWidths m_keyNameWidths;
    // The certificate columns get equal shares once their tab first has its width.
    bool m_certColumnsShared = false;
    const QString m_launcherPath;

    // Dialogs of one key, closed when their key is pulled.
    SlotDialogRegistry m_slotDialogs;
    VerifyPinOperation m_verifyPin{*this};
    UnblockPinOperation m_unblockPin{*this};
    SetPinOperation m_setPin{*this, m_unblockPin};
    SetPinPrompt m_setPinPrompt{*this, m_setPin};
    ChangePinOperation m_changePin{*this};
    ViewCertOperation m_viewCert{*this};
    DeleteCertOperation m_deleteCert{*this};
    ChangeLabelOperation m_changeLabel{*this};
    ViewKeyInfoOperation m_viewKeyInfo{*this};
    ClearKeyOperation m_clearKey{*this};
    const bool m_quickLoginEnabled;
    WebLoginOperation m_webLogin;
    SystemCheckOperation m_systemCheck{*this};
    KeyStatusOperation m_keyStatus{*this, [this] { btnClearKeyInfo(); }};
    QTimer* m_markTimer = nullptr;
    // Which operation each PIN button runs now.
    bool m_verifyButtonSetsPin = false;
    bool m_changeButtonSetsPin = false;
    // While list work runs on the main thread, a control it disables keeps the focus.
    bool m_listWorkHoldsFocus = false;
    // Every operation a control starts goes through it.
    OperationGate m_operations;
    const char* m_startNoteKey = nullptr;
    QString m_startNoteArgument;
    // Reloads asked for and not yet shown; on the main thread.
    int m_listReads = 0;
    // Plugs' and pulls' list changes under way, and the time after which Refresh shows it.
    int m_slotChanges = 0;
    QTimer m_slowSlotChange;
    // A key operation clicked while a reload was pending, started once none is.
    std::function<void()> m_heldKeyOperation;
    uint32_t m_heldKeySlotID = 0;
    // The status line's label; made when it first has a line to show.
    QLabel* m_keyListFaultLabel = nullptr;
    // The standard module's maker, read on the list queue once the module runs: asked on
    // the window's thread, a module could make it wait, or be restarting. None until read.
    std::optional<std::string> m_moduleMaker;

    std::unique_ptr<SimpleTreeNode> rootNode;
    TreeNode* _selectedKeyTreeNode = nullptr;
    // Shares ownership of its key list snapshot, so it stays readable after a reload.
    CertItem _selectedCertItem;
    QString _lang;
    // Written by the list work, read by the redraw on the main thread.
    std::atomic<TokenList> pTokenList;
    // The Refresh button's reload first lets the token service read its keys anew.
    std::atomic<bool> m_reinitialiseService = false;
    // The key the holder works on, by slot and serial number (a key swapped into the slot is
    // another key); kept across reloads while it is listed.
    struct ChosenKeyId {
        uint32_t slotID = 0;
        QByteArray serial;
        bool operator==(const ChosenKeyId&) const = default;
    };
    std::optional<ChosenKeyId> keyIdAt(int position) const;
    std::optional<ChosenKeyId> m_chosenKey;
    // The keys the last display listed.
    std::vector<ChosenKeyId> m_keysShown;
    std::unique_ptr<CMivraTokenManager> mMivraManag;
    // Last member: destroyed first, so list work still running ends before the rest goes.
    BackgroundQueue m_listWork;
};
