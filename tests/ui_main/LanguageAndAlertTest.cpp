// The interface language (texts, stored choice, PIN pad code) and the alert's button codes.
#include <dlfcn.h>

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "BuildConfig.h"
#include "MainWindowFixture.h"
#include "contract/XOVLocalized.h"

namespace {

const QString kEnglish = QStringLiteral("1033");
const QString kChinese = QStringLiteral("2052");

// The stand-in PIN pad library stays loaded while this lives, so the value the window hands
// it survives the window's own closing of the library.
class PinpadStub {
public:
    // Loading a library that is already loaded only raises its count, so this handle and the
    // window's share one set of variables.
    PinpadStub() : m_handle(dlopen(PINPAD_STUB_PATH, RTLD_NOW)) {}
    ~PinpadStub() {
        // The handle is null when loading failed, and dlclose() must not be given that.
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    uint32_t language() const { return *value("PinpadStub_Value"); }
    uint32_t kind() const { return *value("PinpadStub_Kind"); }

private:
    const uint32_t* value(const char* name) const {
        // Looks up the exported variable's address on each call, so the caller gets the value as
        // it is now and not as it was at loading.
        return static_cast<const uint32_t*>(dlsym(m_handle, name));
    }
    void* m_handle;
};

class LanguageTest : public MainWindowFixture {
protected:
    QString text(const char* key, const QString& lang) const {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), lang);
    }

    // Every element's text in lang.
    void expectTexts(const QString& lang) {
        EXPECT_EQ(window->windowTitle(), text("MivraTools_Windows_Caption", lang));
        EXPECT_EQ(child<QGroupBox>("groupBox")->title(),
                  text("Vorudiv_Windows_KEY_Opreation", lang));
        const std::pair<const char*, const char*> buttons[] = {
            {"mBtnRefresh", "MivraTools_Windows_Refresh"},
            {"mBtnViewCert", "Certificate_Windows_View_Cert"},
            {"mBtnDeleteCert", "Certificate_Windows_Delete_Cert"},
            {"mBtnVerifyPin", "Vorudiv_Windows_Verify_Key_Pin"},
            {"mBtnChangePin", "Vorudiv_Windows_Change_Password"},
            {"mBtnInit", "InitPin_Windows_Caption"},
            {"mBtnChangeLabel", "Vorudiv_Windows_Change_Label"},
            {"mBtnViewKeyInfo", "Vorudiv_Windows_View_Key_Info"},
            {"mBtnClearKeyInfo", "Certificate_Windows_Clear_Key"},
            {"mBtnWebLogin", "Vorudiv_Windows_Quick_login"},
            {"mBtnSysCheck", "Vorudiv_Windows_State_Check"},
            {"mBtnSystemInfo", "Vorudiv_Windows_CHECK"},
            {"mBtnLogoutSys", "MivraTools_Windows_Exit"},
        };
        for (const auto& [name, key] : buttons) {
            EXPECT_EQ(button(name)->text(), text(key, lang)) << name;
        }
        const std::pair<const char*, const char*> labels[] = {
            {"tfSelectedUkey", "MivraTools_Windows_Select_Key"},
            {"tfLanguage", "MivraTools_Windows_Select_Language"},
            {"aboutCompany", "STR_ID_A_CORP"},
            {"aboutCopyright", "STR_ID_A_COPYRITHT"},
        };
        for (const auto& [name, key] : labels) {
            EXPECT_EQ(child<QLabel>(name)->text(), text(key, lang)) << name;
        }
        // The tab bar's scroll buttons, shown where the tabs do not fit.
        QStringList scrollNames;
        for (const QToolButton* scroll :
             child<QTabWidget>("tabView")->tabBar()->findChildren<QToolButton*>()) {
            scrollNames << scroll->accessibleName();
        }
        scrollNames.sort();
        QStringList expected{text("TabBar_Scroll_Left", lang), text("TabBar_Scroll_Right", lang)};
        expected.sort();
        EXPECT_EQ(scrollNames, expected);
        EXPECT_EQ(child<QLabel>("aboutToolsVersion")->text(),
                  text("STR_ID_A_VERSION", lang).arg(QLatin1String(buildconfig::kVersion)));
        auto* tabs = child<QTabWidget>("tabView");
        const std::pair<const char*, const char*> pages[] = {
            {"TABLE_UKEY", "STR_ID_U_SHIELD"},
            {"TABLE_CERT", "STR_ID_CERTIFICATE"},
            {"TABLE_ABOUT", "STR_ID_ABOUT"},
        };
        for (const auto& [name, key] : pages) {
            EXPECT_EQ(tabs->tabText(tabs->indexOf(child<QWidget>(name))), text(key, lang)) << name;
        }
        const char* columns[] = {"STR_ID_CLIST_OWNER", "STR_ID_CLIST_ISSUE",
                                 "STR_ID_CLIST_STARTTIME", "STR_ID_CLIST_ENDTIME"};
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(certTable()->model()->headerData(column, Qt::Horizontal).toString(),
                      text(columns[column], lang));
        }
    }

    QComboBox* languageBox() const { return child<QComboBox>("cboxLanguage"); }
    // Gives the place of a language code in the list of languages, which the tests take as its
    // place in the box. A code that is not listed gives -1, the same value a combo box has without
    // a selection.
    static int languagePosition(const QString& lang) {
        return static_cast<int>(
            XOVLocalized::languages(QStringLiteral("LanguageId")).indexOf(lang));
    }
};

class AlertTest : public MainWindowFixture {};

}  // namespace

TEST_F(LanguageTest, SwitchingRetitlesEverythingStoresItAndTellsThePinpad) {
    PinpadStub pinpad;
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The box gets its selection later than the window gets its texts, so choosing before this
    // wait could be overtaken by that delayed step.
    WAIT_UNTIL(languageBox()->currentIndex() == languagePosition(kEnglish));
    expectTexts(kEnglish);

    choose(languageBox(), languagePosition(kChinese));
    // Checked straight after the choice, so the retitling has to be done by the time choose()
    // returns.
    expectTexts(kChinese);
    EXPECT_EQ(window->lang(), kChinese);
    EXPECT_EQ(languageBox()->currentIndex(), languagePosition(kChinese));
    EXPECT_EQ(XOVLocalized::GetLanguage(QStringLiteral("langId")), kChinese);
    EXPECT_EQ(pinpad.kind(), 1u);
    // The library gets the language as a number: the stored text "2052" arrives as 2052.
    EXPECT_EQ(pinpad.language(), 2052u);

    // A new window, as after a restart, starts in the stored language.
    closeWindow();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTexts(kChinese);
    WAIT_UNTIL(languageBox()->currentIndex() == languagePosition(kChinese));
}

TEST_F(LanguageTest, SwitchingKeepsTheChosenCertificate) {
    PinpadStub pinpad;
    createKey({.name = "alpha", .certificates = 2});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    certTable()->selectRow(1);
    const CMivraCertItem* chosen = window->selectedCertItem().get();
    // Without this check, two null pointers would compare equal below and the test would pass with
    // nothing selected.
    ASSERT_NE(chosen, nullptr);

    choose(languageBox(), languagePosition(kChinese));
    // Compares addresses: the selection must still be the very same item, not an equal one from a
    // reloaded list.
    EXPECT_EQ(window->selectedCertItem().get(), chosen);
    EXPECT_EQ(certTable()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_TRUE(button("mBtnViewCert")->isEnabled());
    EXPECT_TRUE(button("mBtnDeleteCert")->isEnabled());
}

TEST_F(LanguageTest, ChoosingTheCurrentLanguageChangesNothing) {
    PinpadStub pinpad;
    ASSERT_NO_FATAL_FAILURE(openWindow());
    choose(languageBox(), languagePosition(kEnglish));
    // Still zero, so no language code was handed over; a real switch to Chinese leaves 2052 here.
    EXPECT_EQ(pinpad.language(), 0u);
    expectTexts(kEnglish);
}

TEST_F(LanguageTest, UnlistedLanguageLeavesTheBoxWithoutSelection) {
    // Stored before the window is created, because the window takes its language from the setting
    // when it starts.
    XOVLocalized::SetValue(QStringLiteral("9999"), QStringLiteral("langId"), true);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(window->lang(), QStringLiteral("9999"));
    // The delayed selection of the language box takes away the item the reload chose.
    WAIT_UNTIL(languageBox()->currentIndex() == -1);
}

TEST_F(AlertTest, ButtonCodesFollowTheButtonOrder) {
    struct Case {
        bool hasCancel;
        const char* press;  // key of the button text
        qint64 code;
    };
    // Codes count up from 1000 in button order. With Cancel present it comes first, so Cancel
    // gives 1000 and OK 1001; alone, OK is the first button and gives 1000.
    const Case cases[] = {
        {true, "Cancel", 1000},
        {true, "OK", 1001},
        {false, "OK", 1000},
    };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    for (const Case& c : cases) {
        QString message;
        QString explanation;
        // showAlertBlock() returns only after a button is pressed, so the press is queued first
        // and runs inside the alert's loop. The locals captured by reference are still alive then.
        QTimer::singleShot(0, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            message = alert->text();
            explanation = alert->informativeText();
            for (QAbstractButton* b : alert->buttons()) {
                if (b->text() ==
                    XOVLocalized::localizedStringForKey(QLatin1String(c.press), window->lang())) {
                    b->click();
                    // Leaves at once, so that the failure below is reached only when no button had
                    // the text.
                    return;
                }
            }
            ADD_FAILURE() << "no button " << c.press;
            // Closes the alert even without a match; otherwise showAlertBlock() would wait forever
            // and the test would hang instead of failing.
            alert->reject();
        });
        EXPECT_EQ(window->showAlertBlock(QStringLiteral("explained"),
                                         QStringLiteral("STR_ID_SETPIN"), c.hasCancel),
                  c.code)
            << c.hasCancel << " " << c.press;
        // The second argument is a text key that the alert translates, while the first appears
        // exactly as passed.
        EXPECT_EQ(message, XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_SETPIN"),
                                                               window->lang()));
        EXPECT_EQ(explanation, QStringLiteral("explained"));
    }
}
