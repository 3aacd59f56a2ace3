// The interface language: the stored language id, the language box, the texts of every
// element and the PIN pad's own language.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStringDecoder>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <utility>

#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"
#include "token/ITokenService.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/common/QtOwnTexts.h"
#include "ui/common/TokenWords.h"
#include "ui/main/CertTableDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

namespace {

// Keeps the window in one interface language. initLanguageList reads the stored id into _lang. A
// choice in the language box goes through languageSelectionDidChange, which changes _lang, has
// setLang store it and pass it on to Qt's own texts and the PIN pad, and then rewrites the window
// with refreshUILanguage. Texts are looked up by key in _lang, so _lang has to be assigned before
// anything is rewritten. refreshUILanguage writes the general texts first and lets later steps
// replace those that depend on the chosen key or on the token service.
const QString kLangIdKey = QStringLiteral("langId");
const QString kLanguageIds = QStringLiteral("LanguageId");

}  // namespace

QString MivraToolsController::getLang() {
    return XOVLocalized::GetLanguage(kLangIdKey);
}

// Sets only _lang and Qt's own texts. The elements of the window get theirs when refreshUILanguage
// runs, and nothing is stored back.
void MivraToolsController::initLanguageList() {
    _lang = getLang();
    QtOwnTexts::use(_lang);
}

// The box must list its entries in the order of the id list, because a position in one is used as
// the index in the other. With three ids and _lang the third, position is 2 and entry 2 is chosen.
// If the box holds only two entries, or the id is not listed (position -1), the box shows no
// choice.
void MivraToolsController::setLangSelectdIndex() {
    const qsizetype position = XOVLocalized::languages(kLanguageIds).indexOf(_lang);
    const bool listed = position >= 0 && position < m_ui->cboxLanguage->count();
    m_ui->cboxLanguage->setCurrentIndex(listed ? static_cast<int>(position) : -1);
}

// _lang must already hold the new language: the stored value and Qt's texts come from the
// argument, but the PIN pad gets the id looked up for _lang.
void MivraToolsController::setLang(const QString& lang) {
    if (lang.isNull()) {
        return;
    }
    XOVLocalized::SetValue(lang, kLangIdKey, true);
    QtOwnTexts::use(lang);
    // The PIN pad's own dialogs follow the tool's language.
    CMivraPinpad pinpad;
    pinpad.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(_lang));
}

void MivraToolsController::languageSelectionDidChange(int index) {
    const QStringList ids = XOVLocalized::languages(kLanguageIds);
    // An index outside the id list, such as the -1 of an empty choice, is ignored, and so is the
    // language already in use. The last check also ends the round trip if setLangSelectdIndex
    // below moves the box and the box reports that index back.
    if (index < 0 || index >= ids.size() || ids.at(index) == _lang) {
        return;
    }
    // Assigned before the calls below, which read _lang for the PIN pad and for the looked-up
    // texts.
    _lang = ids.at(index);
    setLang(_lang);
    refreshUILanguage();
    setLangSelectdIndex();
}

void MivraToolsController::refreshUILanguage() {
    const auto localized = [this](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), _lang);
    };
    setWindowTitle(localized(XOV_KEY("MivraTools_Windows_Caption")));
    m_ui->groupBox->setTitle(localized(XOV_KEY("Vorudiv_Windows_KEY_Opreation")));

    // mBtnChangePin gets its general text here; it is replaced further down when a key is chosen.
    const std::pair<QAbstractButton*, const char*> buttons[] = {
        {m_ui->mBtnRefresh, XOV_KEY("MivraTools_Windows_Refresh")},
        {m_ui->mBtnViewCert, XOV_KEY("Certificate_Windows_View_Cert")},
        {m_ui->mBtnDeleteCert, XOV_KEY("Certificate_Windows_Delete_Cert")},
        {m_ui->mBtnVerifyPin, XOV_KEY("Vorudiv_Windows_Verify_Key_Pin")},
        {m_ui->mBtnChangePin, XOV_KEY("Vorudiv_Windows_Change_Password")},
        {m_ui->mBtnInit, XOV_KEY("InitPin_Windows_Caption")},
        {m_ui->mBtnChangeLabel, XOV_KEY("Vorudiv_Windows_Change_Label")},
        {m_ui->mBtnViewKeyInfo, XOV_KEY("Vorudiv_Windows_View_Key_Info")},
        {m_ui->mBtnClearKeyInfo, XOV_KEY("Certificate_Windows_Clear_Key")},
        {m_ui->mBtnWebLogin, XOV_KEY("Vorudiv_Windows_Quick_login")},
        {m_ui->mBtnSysCheck, XOV_KEY("Vorudiv_Windows_State_Check")},
        {m_ui->mBtnSystemInfo, XOV_KEY("Vorudiv_Windows_CHECK")},
        {m_ui->mBtnRepair, XOV_KEY("MivraTools_Windows_Repair")},
        {m_ui->mBtnLogoutSys, XOV_KEY("MivraTools_Windows_Exit")},
    };
    for (const auto& [button, key] : buttons) {
        button->setText(localized(key));
    }

    // aboutCompany gets the tool's own text first. For a standard service showModuleMaker then
    // replaces or clears it, so that call has to stay after this loop.
    const std::pair<QLabel*, const char*> labels[] = {
        {m_ui->tfSelectedUkey, XOV_KEY("MivraTools_Windows_Select_Key")},
        {m_ui->tfLanguage, XOV_KEY("MivraTools_Windows_Select_Language")},
        {m_ui->aboutCompany, XOV_KEY("STR_ID_A_CORP")},
        {m_ui->aboutCopyright, XOV_KEY("STR_ID_A_COPYRITHT")},
    };
    for (const auto& [label, key] : labels) {
        label->setText(localized(key));
    }
    showKeyBoxHint();
    m_ui->aboutToolsVersion->setText(
        localized(XOV_KEY("STR_ID_A_VERSION")).arg(QLatin1String(buildconfig::kVersion)));
    showModuleMaker();
    const ITokenService& service = ITokenService::Current();
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a "%1" or "%2" inside the first value would be taken for a place to fill.
    m_ui->aboutTokenService->setText(
        localized(XOV_KEY("About_TokenService"))
            .arg(localized(service.IsStandard() ? XOV_KEY("TokenService_Standard")
                                                : XOV_KEY("TokenService_Maker")),
                 QString::fromStdString(service.ModulePath())));

    // Has to follow the button loop, which has just overwritten this text. The mode is remembered
    // in the flag and not in the caption, so a change of language keeps it.
    if (_selectedKeyTreeNode != nullptr) {
        m_ui->mBtnChangePin->setText(localized(
            m_changeButtonSetsPin ? XOV_KEY("STR_ID_SETPIN") : XOV_KEY("STR_ID_CHANGEPIN")));
    }
    // Also runs setCheckButtonsEnabled and through it applyTokenLimits, so the tooltips of the
    // limits that hold are written again in the new language.
    showPinState();
    showKeyListFaults();

    retitleTabs();
    refreshAccessibleTexts();
    // New titles only: the rows, and with them the chosen certificate, stay.
    m_certTableDataSource->setHeaderTitles(
        {localized(XOV_KEY("STR_ID_CLIST_OWNER")), localized(XOV_KEY("STR_ID_CLIST_ISSUE")),
         localized(XOV_KEY("STR_ID_CLIST_STARTTIME")), localized(XOV_KEY("STR_ID_CLIST_ENDTIME"))});
}

// Three outcomes for a standard service: a name not read yet leaves the line blank, an empty or
// undecodable one gives the "unknown" text, and a good one is put into the maker text. Any other
// service keeps the text refreshUILanguage wrote.
void MivraToolsController::showModuleMaker() {
    const ITokenService& service = ITokenService::Current();
    if (!service.IsStandard()) {
        return;
    }
    // Not read yet: "not reported" would be a claim the module has not made.
    if (!m_moduleMaker) {
        m_ui->aboutCompany->clear();
        return;
    }
    const std::string& maker = *m_moduleMaker;
    // Stateless makes a sequence cut off at the end of the bytes count as an error, instead of
    // being kept for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString. With auto here, hasError() below
    // would be asked before any byte had been decoded.
    const QString name =
        decoder(QByteArrayView(maker.data(), static_cast<qsizetype>(maker.size())));
    m_ui->aboutCompany->setText(
        name.isEmpty() || decoder.hasError()
            ? TokenWords::localizedStringForKey(
                  QLatin1String(XOV_KEY("About_Module_Maker_Unknown")), _lang)
            : TokenWords::localizedStringForKey(QLatin1String(XOV_KEY("About_Module_Maker")), _lang)
                  .arg(name));
}

void MivraToolsController::retitleTabs() {
    // The tab pages carry the identifiers in their object names.
    const std::pair<QWidget*, const char*> tabs[] = {
        {m_ui->TABLE_UKEY, XOV_KEY("STR_ID_U_SHIELD")},
        {m_ui->TABLE_CERT, XOV_KEY("STR_ID_CERTIFICATE")},
        {m_ui->TABLE_ABOUT, XOV_KEY("STR_ID_ABOUT")},
    };
    // Each tab is found by its page, so the order of the tabs may change without touching this
    // table.
    for (const auto& [page, key] : tabs) {
        m_ui->tabView->setTabText(m_ui->tabView->indexOf(page),
                                  TokenWords::localizedStringForKey(QLatin1String(key), _lang));
    }
    // The tab bar names its scroll buttons (shown only when the tabs do not fit) once, in
    // English, and Qt's Chinese texts lack them. It makes the left one first; their arrows
    // are set only once the tabs are laid out.
    const QList<QToolButton*> scrolls = m_ui->tabView->tabBar()->findChildren<QToolButton*>();
    const char* const names[] = {XOV_KEY("TabBar_Scroll_Left"), XOV_KEY("TabBar_Scroll_Right")};
    // Stops at the shorter of the two lists: a tab bar with no tool buttons gets no names, and
    // buttons beyond the second are left alone.
    for (qsizetype i = 0; i < std::min<qsizetype>(scrolls.size(), std::size(names)); ++i) {
        scrolls[i]->setAccessibleName(
            XOVLocalized::localizedStringForKey(QLatin1String(names[i]), _lang));
    }
}

void MivraToolsController::refreshAccessibleTexts() {
    // Buttons are named by their texts; the other controls have no text of their own.
    ApplyAccessibleTexts(
        {
            {m_ui->cboxSelectedUkey, XOV_KEY("MivraTools_Windows_Key_Box"),
             XOV_KEY("MivraTools_Windows_Key_Box_Desc")},
            {m_ui->cboxLanguage, XOV_KEY("MivraTools_Windows_Language_Box"),
             XOV_KEY("MivraTools_Windows_Language_Box_Desc")},
            {m_ui->certTableView, XOV_KEY("MivraTools_Windows_Cert_Table"),
             XOV_KEY("MivraTools_Windows_Cert_Table_Desc")},
            {m_ui->mBtnRefresh, nullptr, XOV_KEY("MivraTools_Windows_Refresh_Desc")},
            {m_ui->mBtnViewCert, nullptr, XOV_KEY("Certificate_Windows_View_Cert_Desc")},
            {m_ui->mBtnDeleteCert, nullptr, XOV_KEY("Certificate_Windows_Delete_Cert_Desc")},
            {m_ui->mBtnVerifyPin, nullptr, XOV_KEY("Vorudiv_Windows_Verify_Key_Pin_Desc")},
            {m_ui->mBtnChangePin, nullptr, XOV_KEY("Vorudiv_Windows_Change_Password_Desc")},
            {m_ui->mBtnInit, nullptr, XOV_KEY("InitPin_Unblock_Desc")},
            {m_ui->mBtnChangeLabel, nullptr, XOV_KEY("Vorudiv_Windows_Change_Label_Desc")},
            {m_ui->mBtnViewKeyInfo, nullptr, XOV_KEY("Vorudiv_Windows_View_Key_Info_Desc")},
            {m_ui->mBtnClearKeyInfo, nullptr, XOV_KEY("Certificate_Windows_Clear_Key_Desc")},
            {m_ui->mBtnWebLogin, nullptr, XOV_KEY("Vorudiv_Windows_Quick_login_Desc")},
            {m_ui->mBtnSysCheck, nullptr, XOV_KEY("Vorudiv_Windows_State_Check_Desc")},
            {m_ui->mBtnSystemInfo, nullptr, XOV_KEY("Vorudiv_Windows_CHECK_Desc")},
            {m_ui->mBtnRepair, nullptr, XOV_KEY("MivraTools_Windows_Repair_Desc")},
            {m_ui->mBtnLogoutSys, nullptr, XOV_KEY("MivraTools_Windows_Exit_Desc")},
        },
        _lang);
    // The repair asks for a password, which is worth saying before the click.
    m_ui->mBtnRepair->setToolTip(TokenWords::localizedStringForKey(
        QLatin1String(XOV_KEY("MivraTools_Windows_Repair_Desc")), _lang));
    // What a standard token cannot do says why its button stays disabled.
    if (!ITokenService::Current().Supports(ITokenService::Feature::ChangeLabel)) {
        // Written after the accessible texts and only when the feature is missing; with the
        // feature present this step leaves the tooltip as it is.
        m_ui->mBtnChangeLabel->setToolTip(TokenWords::localizedStringForKey(
            QLatin1String(XOV_KEY("Unsupported_ChangeLabel")), _lang));
    }
    if (!ITokenService::Current().Supports(ITokenService::Feature::QuickLogin)) {
        m_ui->mBtnWebLogin->setToolTip(TokenWords::localizedStringForKey(
            QLatin1String(XOV_KEY("Unsupported_QuickLogin")), _lang));
    }
}
