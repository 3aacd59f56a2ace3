// Quick login in the real main window: the dialog, the write of the flag, the pad message,
// and the address opened for the first key.
#include <QDesktopServices>
#include <QRadioButton>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "TokenServiceFaults.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenList.h"
#include "ui/tools/WebLoginOperation.h"

namespace {

// Tests quick login from the button to the opened address. The dialog tests plug a key with a
// known flag, queue the answers to the coming modal windows, press the button and then compare the
// messages seen, the recorded writes and the flag stored in the key. The address tests call
// webLoginAddress() directly with raw serial bytes. The last test puts flag and address together
// and catches the opened address with its own URL handler, so no browser starts.
size_t quickLoginWrites() {
    return static_cast<size_t>(
        std::ranges::count(TokenServiceFaults::calls(), uint32_t{TOKEN_PARAM_QUICKLOGIN}));
}

// The flag as the token service reads it from the key.
int storedQuickLoginFlag(uint32_t slotID) {
    // Cleared first, so a failed read gives flag 0 besides the recorded failure. Asking the
    // service and not the window's list shows what the key holds, even while the list is still
    // old.
    _S_DEV_CONFIG config{};
    EXPECT_EQ(P11_TOKEN_GetTokenInfo(slotID, 0, &config), 0u);
    return config.appInfoRW.config.bQuickLogin;
}

// The using lines make these members of the fixture public, because the lambdas of the DismissCase
// table are not members and could not call them otherwise.
class QuickLoginTest : public MainWindowFixture {
public:
    using MainWindowFixture::createKey;
    using MainWindowFixture::plug;
    using MainWindowFixture::pull;

protected:
    QuickLoginTest() {
        // The constructor runs before SetUp() and before any window is opened, so the whole test
        // sees this setting.
        quickLoginEnabled = true;
        // The pad's message boxes come up as modal windows.
        CMivraPinpad::SetLibraryPath(PINPAD_LIBRARY_PATH);
    }

    // A plugged key with the flag given whose serial number starts with its name.
    uint32_t plugKeyWithFlag(const std::string& name, bool quickLogin) {
        createKey({name, 1});
        // The store is changed before the key is plugged, so the first read sees the new values.
        // The serial begins with the name: key "qa" has "qa-0001", and its first two characters
        // tell it from "qb".
        store.store().modifyKey(name, [&](ukeysim::VirtualKey& key) {
            key.quickLogin = quickLogin;
            key.serial = name + "-0001";
        });
        return plug(name);
    }

    void pressQuickLogin() {
        QPushButton* quickLogin = button("mBtnWebLogin");
        // click() does nothing on a disabled button; without this check the test would fail later,
        // waiting for a dialog that never comes.
        ASSERT_TRUE(quickLogin->isEnabled());
        quickLogin->click();
    }

    static QRadioButton* cell(QWidget* dialog, const char* name) {
        return dialog->findChild<QRadioButton*>(QLatin1String(name));
    }
};

struct OkCase {
    const char* name;
    bool storedFlag;
    const char* chosenCell;  // null: the choice is left as it is
    int expectedFlag;
};

// The base is already a GoogleTest fixture, so the parameter comes in through WithParamInterface
// and not through TestWithParam, which would bring in a second Test base.
class QuickLoginOkTest : public QuickLoginTest, public testing::WithParamInterface<OkCase> {};

TEST_P(QuickLoginOkTest, WritesTheChoiceReportsItAndRereadsTheKey) {
    const uint32_t slotID = plugKeyWithFlag("ql", GetParam().storedFlag);
    openWindow(1);
    ModalDriver driver;
    // Two windows are expected in this order: the dialog, where a cell may be chosen and the
    // choice is confirmed, and then the message with the result.
    driver
        .then([](QWidget* dialog) {
            if (GetParam().chosenCell != nullptr) {
                cell(dialog, GetParam().chosenCell)->click();
            }
            ModalDriver::click(dialog, "_done");
        })
        .then(ModalDriver::accept);
    // Made without a fault, it is here for its record of calls, and it must exist before the
    // button is pressed.
    const TokenServiceFaults recording;
    pressQuickLogin();
    ASSERT_TRUE(driver.waitForAll());

    EXPECT_EQ(quickLoginWrites(), 1u) << "written also when unchanged";
    ASSERT_EQ(driver.seen().size(), 2);
    const QString title = text("Vorudiv_Windows_Quick_login");
    EXPECT_EQ(driver.seen()[1], title + QLatin1Char('|') + title + text("STR_ID_SUCCESS"));
    EXPECT_EQ(storedQuickLoginFlag(slotID), GetParam().expectedFlag);
    // The window rereads the key while events run, so its copy may lag behind the stored flag. The
    // lookup is tested first in each round, because the item can be missing during the reread.
    WAIT_UNTIL(
        window->LookupTokenItem(slotID) &&
        window->LookupTokenItem(slotID)->GetTokenInfo()->m_devConfig.appInfoRW.config.bQuickLogin ==
            GetParam().expectedFlag);
}

// Covers both stored flags, each changed and left alone. SwitchOn starts with false, clicks
// matrixCellOpen and expects 1; UnchangedOn clicks no cell and still expects 1 and one write.
INSTANTIATE_TEST_SUITE_P(Choices, QuickLoginOkTest,
                         testing::Values(OkCase{"SwitchOn", false, "matrixCellOpen", 1},
                                         OkCase{"SwitchOff", true, "matrixCellClose", 0},
                                         OkCase{"UnchangedOn", true, nullptr, 1},
                                         OkCase{"UnchangedOff", false, nullptr, 0}),
                         [](const testing::TestParamInfo<OkCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST_F(QuickLoginTest, PullingTheChosenKeyClosesTheDialogAndSaysSo) {
    plugKeyWithFlag("ql", false);
    openWindow(1);
    ModalDriver driver;
    driver
        .then([this](QWidget* dialog) {
            // The key is pulled while the dialog is open. The wait runs events inside this step,
            // so the dialog can notice the loss and close without a click.
            pull("ql");
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, kTimeoutMs));
        })
        .then(ModalDriver::accept);
    pressQuickLogin();
    ASSERT_TRUE(driver.waitForAll());
    const QString key = text("KeyName").arg(QStringLiteral("Label ql"), QStringLiteral("ql-0001"));
    // value(1) gives an empty text if no second window came, so the comparison fails without
    // reading past the end.
    EXPECT_EQ(driver.seen().value(1), text("Vorudiv_Windows_Quick_login") + QLatin1Char('|') +
                                          text("KeyLeft_NothingChanged").arg(key));
}

TEST_F(QuickLoginTest, FailedWriteSaysSoAndTheKeyIsStillReread) {
    const uint32_t slotID = plugKeyWithFlag("ql", false);
    openWindow(1);
    // The fault is tied to the quick login parameter, so the read of the stored flag at the end
    // still works.
    const TokenServiceFaults failing(TOKEN_PARAM_QUICKLOGIN, 0xE0110001);
    ModalDriver driver;
    driver
        .then([](QWidget* dialog) {
            cell(dialog, "matrixCellOpen")->click();
            ModalDriver::click(dialog, "_done");
        })
        .then(ModalDriver::accept);
    pressQuickLogin();
    ASSERT_TRUE(driver.waitForAll());
    ASSERT_EQ(driver.seen().size(), 2);
    EXPECT_TRUE(
        driver.seen()[1].endsWith(text("Vorudiv_Windows_Quick_login") + text("STR_ID_FAIL")));
    // The dialog asked for 1, so 0 shows that the failed write left the key as it was.
    EXPECT_EQ(storedQuickLoginFlag(slotID), 0);
}

struct DismissCase {
    const char* name;
    // Gets the test as well as the dialog, because one of the ways acts on the keys and not on the
    // dialog.
    std::function<void(QuickLoginTest&, QWidget*)> dismiss;
};

class QuickLoginDismissTest : public QuickLoginTest,
                              public testing::WithParamInterface<DismissCase> {};

TEST_P(QuickLoginDismissTest, WritesAndShowsNothing) {
    const uint32_t slotID = plugKeyWithFlag("ql", false);
    openWindow(1);
    ModalDriver driver;
    driver.then([this](QWidget* dialog) {
        // The other choice is made first. The key holds 0, so a write by mistake would leave 1 and
        // be seen; without this click it would store the same value.
        cell(dialog, "matrixCellOpen")->click();
        GetParam().dismiss(*this, dialog);
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, kTimeoutMs))
            << "the dialog closed by itself";
    });
    const TokenServiceFaults recording;
    pressQuickLogin();
    ASSERT_TRUE(driver.waitForAll());
    // The one window seen is the dialog itself.
    EXPECT_EQ(driver.seen().size(), 1) << "no message";
    EXPECT_EQ(quickLoginWrites(), 0u);
    EXPECT_EQ(storedQuickLoginFlag(slotID), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuickLoginDismissTest,
    testing::Values(DismissCase{"Cancel", [](QuickLoginTest&,
                                             QWidget* d) { ModalDriver::click(d, "_cancel"); }},
                    DismissCase{"CloseBox", [](QuickLoginTest&, QWidget* d) { d->close(); }},
                    DismissCase{"Escape", [](QuickLoginTest&,
                                             QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
                    // Any key: one that is not the chosen one.
                    DismissCase{"AnotherKeyPulled",
                                [](QuickLoginTest& test, QWidget*) {
                                    // This key is made, plugged and pulled while the dialog for
                                    // "ql" is open. The dialog closes for it too, but without the
                                    // message that the loss of the chosen key brings.
                                    test.createKey({"other"});
                                    test.plug("other");
                                    test.pull("other");
                                }}),
    [](const testing::TestParamInfo<DismissCase>& info) { return info.param.name; });

TEST_F(QuickLoginTest, DialogShowsTheKeysFlag) {
    for (const bool flag : {false, true}) {
        const std::string name = flag ? "on" : "off";
        plugKeyWithFlag(name, flag);
        openWindow(1);
        ModalDriver driver;
        driver.then([flag](QWidget* dialog) {
            // Both cells are compared, so a dialog with neither or both checked fails.
            EXPECT_EQ(cell(dialog, "matrixCellOpen")->isChecked(), flag);
            EXPECT_EQ(cell(dialog, "matrixCellClose")->isChecked(), !flag);
            ModalDriver::click(dialog, "_cancel");
        });
        pressQuickLogin();
        ASSERT_TRUE(driver.waitForAll());
        // The window and the key of this round go before the next, so openWindow(1) again finds a
        // single key.
        closeWindow();
        pull(name);
    }
}

TEST(WebLoginAddress, SerialCharactersStayDataOfTheAddress) {
    const QString home = QStringLiteral("https://bank.example/ukey/login?sn=");
    // The address takes at most the first two bytes of the serial, not two characters: the
    // three-byte character E4 B8 AD is cut to %E4%B8. Characters with a meaning in an address are
    // encoded, so "%2" becomes %252. A serial of one byte gives one, and an empty one leaves the
    // home address as it is. The literal is split after \xAD because the 1 would otherwise be read
    // as part of the escape.
    const struct {
        const char* serial;
        const char* expected;
    } cases[] = {
        {"AB12345678", "https://bank.example/ukey/login?sn=AB"},
        {"\xE4\xB8\xAD"
         "1",
         "https://bank.example/ukey/login?sn=%E4%B8"},
        {"/@evil", "https://bank.example/ukey/login?sn=%2F%40"},
        {"#?x", "https://bank.example/ukey/login?sn=%23%3F"},
        {":9", "https://bank.example/ukey/login?sn=%3A9"},
        {"%2", "https://bank.example/ukey/login?sn=%252"},
        {"A", "https://bank.example/ukey/login?sn=A"},
        {"", "https://bank.example/ukey/login?sn="},
    };
    for (const auto& c : cases) {
        // Filled with zeros, so a short serial is followed by zero bytes that must not get into
        // the address.
        std::array<uint8_t, 16> serial{};
        std::memcpy(serial.data(), c.serial, std::strlen(c.serial));
        const QUrl address = WebLoginOperation::webLoginAddress(home, serial.data());
        // Compared in fully encoded form, since the default form of toString() may show some
        // encoded characters decoded.
        EXPECT_EQ(address.toString(QUrl::FullyEncoded), QLatin1String(c.expected)) << c.serial;
        EXPECT_EQ(address.host(), QStringLiteral("bank.example")) << c.serial;
        EXPECT_EQ(address.path(), QStringLiteral("/ukey/login")) << c.serial;
    }
}

TEST(WebLoginAddress, CharactersThatWouldLeadElsewhereGiveNoAddress) {
    const auto address = [](const char* home, const char* serial) {
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), serial, std::strlen(serial));
        return WebLoginOperation::webLoginAddress(QLatin1String(home), bytes.data());
    };
    // Two dots as the last part of a path mean the folder above, so this serial gives no valid
    // address. A single dot with another character, as in ".x", is an ordinary name and is
    // accepted.
    EXPECT_FALSE(address("https://bank.example/ukey/", "..").isValid());
    EXPECT_FALSE(address("https://bank.example/ukey/", ".x").isEmpty());
    // The home address ends in the host name here, so adding AB would make it bank.exampleAB,
    // another host.
    EXPECT_FALSE(address("https://bank.example", "AB").isValid()) << "would extend the host";
    EXPECT_EQ(address("https://bank.example/ukey/", "AB").toString(),
              QStringLiteral("https://bank.example/ukey/AB"));
}

// Receives the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Must be a slot, because the URL handler is called by its name as text. The .moc file
    // included at the end is needed since the class is declared in a source file.
    void openUrl(const QUrl& url) { urls.append(url); }
};

TEST_F(QuickLoginTest, OnlyTheFirstKeyOfTheListDecides) {
    UrlRecorder recorder;
    // From here on https addresses opened through QDesktopServices go to the recorder. The handler
    // does not own it, so it is unset before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    for (const bool firstKeyOn : {true, false}) {
        plugKeyWithFlag("qa", firstKeyOn);
        plugKeyWithFlag("qb", !firstKeyOn);
        openWindow(2);
        // Held in a variable, because config refers into this list and must stay valid until the
        // end of the round. The test does not assume which key comes first: it asks the list and
        // expects what that key's flag says.
        const std::shared_ptr<const CMivraTokenList> list = window->tokenList();
        const _S_DEV_CONFIG& config = list->begin()->GetTokenInfo()->m_devConfig;
        // The length is given, so the serial field needs no terminator.
        const QString firstTwo = QString::fromLatin1(
            reinterpret_cast<const char*>(config.appInfoRW.p11Info.serialNumber), 2);
        recorder.urls.clear();
        window->openWebUrlWithSafari();
        // Delivers queued calls at once. Without it an address still in the queue would be missed,
        // and the case that expects none would pass too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (config.appInfoRW.config.bQuickLogin == 1) {
            ASSERT_EQ(recorder.urls.size(), 1);
            EXPECT_EQ(recorder.urls[0].toString(),
                      QLatin1String(buildconfig::kHomePageAddress) + firstTwo);
        } else {
            EXPECT_TRUE(recorder.urls.isEmpty()) << "the second key's flag is not looked at";
        }
        closeWindow();
        pull("qa");
        pull("qb");
        // Both names are used again in the second round with the flags swapped, so the keys must
        // leave the store and not just be unplugged.
        store.store().deleteKey("qa");
        store.store().deleteKey("qb");
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

}  // namespace

#include "WebLoginTest.moc"
