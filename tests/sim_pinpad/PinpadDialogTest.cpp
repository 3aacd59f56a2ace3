/*
 * Drives the pinpad library through its entry points and checks what the user sees, what the
 * caller's callback receives and which number comes back. A test that opens a dialog builds a
 * record, hands a lambda to WhenModal and only then makes the call, because the call comes back
 * once the dialog has ended. The lambda types, presses buttons and copies what it saw into locals,
 * and the expectations read those locals afterwards. The callbacks carry no context argument, so
 * they report through the global g_calls, which SetUp resets together with the language.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "contract/PinpadRecords.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "tests/pinpad_support/PinpadTestSupport.h"

namespace {

// What the token service callbacks saw, and what they answer.
struct Calls {
    // Zero proves that no callback ran, and one that the dialog did not call twice.
    int count = 0;
    uint32_t slotId = 0;
    std::string pin;
    std::string oldPin;
    bool oldPinNull = false;
    // Starts as true and stays so when no callback runs, so it means something only next to a
    // check of count.
    bool editsEmptyDuringCall = true;
    // Set by a test before the run; the callbacks hand it back unchanged, and 0 stands for
    // success.
    uint32_t answer = 0;
};
Calls g_calls;

// Walks the top-level widgets because the callbacks get no pointer to the dialog. With no line
// edit anywhere the answer is true.
bool AllPinEditsEmpty() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (const QLineEdit* edit : top->findChildren<QLineEdit*>()) {
            if (!edit->text().isEmpty()) {
                return false;
            }
        }
    }
    return true;
}

// Copies the bytes, so the result can be read after the callback has returned. With length 0 the
// pointer is not touched and may be null.
std::string Bytes(const uint8_t* data, uint32_t length) {
    return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
}

// Signature for PINPAD_OP_VERIFY. It leaves oldPin empty and oldPinNull false, which is why the
// verify cases expect an empty old PIN.
uint32_t LoginCallback(uint32_t slotId, const uint8_t* pin, uint32_t pinLen) {
    ++g_calls.count;
    g_calls.slotId = slotId;
    g_calls.pin = Bytes(pin, pinLen);
    g_calls.editsEmptyDuringCall = AllPinEditsEmpty();
    return g_calls.answer;
}

// Serves both setting and changing a PIN. Null is recorded apart from the bytes, because Bytes
// turns a null pointer of length 0 and a real empty PIN into the same empty string.
uint32_t SetPinCallback(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                        const uint8_t* newPin, uint32_t newLen) {
    ++g_calls.count;
    g_calls.slotId = slotId;
    g_calls.oldPinNull = oldPin == nullptr;
    g_calls.oldPin = Bytes(oldPin, oldLen);
    g_calls.pin = Bytes(newPin, newLen);
    g_calls.editsEmptyDuringCall = AllPinEditsEmpty();
    return g_calls.answer;
}

// The entries of one dialog run; empty fields are left untouched.
struct Entries {
    const char* current;
    const char* newPin;
    const char* confirm;
};

// Sends key events instead of calling setText, so the field's validator and length limit apply as
// they do for a user. The keys add to what the field already holds. QLatin1String makes one
// character of each byte, so a two-byte UTF-8 letter arrives as two characters. A null text or a
// field the dialog lacks is skipped.
void Type(QWidget* dialog, const char* objectName, const char* text) {
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(objectName));
    if (edit != nullptr && text != nullptr) {
        QTest::keyClicks(edit, QLatin1String(text));
    }
}

// Does not clear anything first: a second call in the same dialog gives the expected PIN only if
// the dialog has emptied the new PIN fields itself.
void Enter(QWidget* dialog, const Entries& entries) {
    Type(dialog, "editCurrentPin", entries.current);
    Type(dialog, "editNewPin", entries.newPin);
    Type(dialog, "editConfirmPin", entries.confirm);
}

// click() runs the connected handlers before it returns, so the next statement already sees how
// the dialog reacted. The dialog must have a box named buttonBox that holds this button.
void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which)->click();
}

// A missing label and a hidden one both give an empty string, so leftover text in a hidden label
// is not taken for something the user sees.
QString LabelText(QWidget* dialog, const char* objectName) {
    const auto* label = dialog->findChild<QLabel*>(QLatin1String(objectName));
    return label != nullptr && label->isVisibleTo(dialog) ? label->text() : QString();
}

class PinpadTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture. TestApp comes first because widgets need a
    // QApplication.
    static void SetUpTestSuite() {
        TestApp();
        const PadLibrary& pad = PadLibrary::get();
        s_library = pad.handle;
        s_indicator = pad.indicator;
        s_param = pad.param;
        s_showDialog = pad.showDialog;
        ASSERT_TRUE(s_indicator != nullptr && s_param != nullptr && s_showDialog != nullptr);
    }

    // The language is a setting of the library and outlives a test, so it goes back to 1033 here;
    // otherwise the run with 2052 could change the texts a later test compares.
    void SetUp() override {
        g_calls = Calls();
        SetLanguage(1033);
    }

    // The library takes an untyped address, and the second argument tells it what lies there. A
    // failed ASSERT leaves only this function, not the calling test.
    static void SetLanguage(uint32_t code) { ASSERT_EQ(s_param(&code, PINPAD_PARAM_LANGUAGE), 0u); }

    // Five tries and no forced change keep the extra notice out unless a test asks for it. Slot 7
    // has no meaning of its own; the accept test looks for it in the callback to see that the slot
    // was passed on.
    static _S_PINPAD_PARAM Record(uint32_t operation, uint8_t tries = 5, uint8_t mustChange = 0) {
        _S_PINPAD_PARAM param = PinpadParamDefaults();
        param.dwOperation = operation;
        param.dwSlotID = 7;
        param.bRemainTries = tries;
        param.bMustChangePin = mustChange;
        return param;
    }

    // The entry point takes the callback as void*, so the operation alone decides which signature
    // it is called with. Pairing them here keeps a test from passing a three-argument function
    // where five arguments are sent.
    static void* CallbackFor(uint32_t operation) {
        return operation == PINPAD_OP_VERIFY ? reinterpret_cast<void*>(&LoginCallback)
                                             : reinterpret_cast<void*>(&SetPinCallback);
    }

    // Arrange WhenModal before calling this when a dialog is expected, since nothing after it runs
    // until the dialog has ended. The record goes in by address, so a test can see whether the
    // library wrote to it.
    static uint32_t Run(_S_PINPAD_PARAM& param) {
        return s_indicator(nullptr, CallbackFor(param.dwOperation), nullptr, &param);
    }

    // Kept for looking up further exports by name with dlsym.
    static inline void* s_library = nullptr;
    // The pointer types come from the contract's declarations, so a changed signature there shows
    // up here when compiling.
    static inline decltype(&Pinpad_Indicator) s_indicator = nullptr;
    static inline decltype(&Pinpad_Param) s_param = nullptr;
    static inline decltype(&Pinpad_ShowDialog) s_showDialog = nullptr;
};

// expectedPin is the typed PIN for a verify and the new PIN for set and change; expectedOld is
// empty wherever no current PIN is asked for.
struct AcceptCase {
    const char* name;
    uint32_t operation;
    Entries entries;
    const char* expectedOld;
    const char* expectedPin;
    uint32_t answer;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

class PinpadAcceptTest : public PinpadTest, public ::testing::WithParamInterface<AcceptCase> {};

// The callback's answer has to come out of the call unchanged, whether success or error. A count
// of 1 after a wrong PIN also shows that the dialog does not ask again by itself.
TEST_P(PinpadAcceptTest, TypedPinReachesCallbackAndItsResultComesBack) {
    const AcceptCase& c = GetParam();
    g_calls.answer = c.answer;
    _S_PINPAD_PARAM param = Record(c.operation);
    const _S_PINPAD_PARAM before = param;
    WhenModal([&](QWidget* dialog) {
        Enter(dialog, c.entries);
        Press(dialog, QDialogButtonBox::Ok);
    });

    EXPECT_EQ(Run(param), c.answer);

    EXPECT_EQ(g_calls.count, 1);
    EXPECT_EQ(g_calls.slotId, 7u);
    EXPECT_EQ(g_calls.pin, c.expectedPin);
    EXPECT_EQ(g_calls.oldPin, c.expectedOld);
    // Setting a PIN for the first time must pass a real pointer with length 0, not null. For a
    // verify the flag just keeps its default.
    EXPECT_FALSE(g_calls.oldPinNull);
    // The fields must be wiped before the callback starts, not after it returns.
    EXPECT_TRUE(g_calls.editsEmptyDuringCall);
    // The pad keeps the PIN out of the caller's record altogether.
    EXPECT_EQ(std::memcmp(&param, &before, sizeof param), 0);
}

// The four characters of VerifyWrongPin pass because the length rule is for new PINs, while Change
// uses 16 characters, the longest new PIN allowed here.
INSTANTIATE_TEST_SUITE_P(
    Operations, PinpadAcceptTest,
    ::testing::Values(
        AcceptCase{"Verify", PINPAD_OP_VERIFY, {"123456", nullptr, nullptr}, "", "123456", 0},
        AcceptCase{"VerifyWrongPin",
                   PINPAD_OP_VERIFY,
                   {"1234", nullptr, nullptr},
                   "",
                   "1234",
                   TOKEN_ERR_PIN_WRONG_BASE + 2},
        AcceptCase{"SetHasEmptyOldPin",
                   PINPAD_OP_SET,
                   {nullptr, "abc!2345", "abc!2345"},
                   "",
                   "abc!2345",
                   0},
        AcceptCase{"Change",
                   PINPAD_OP_CHANGE,
                   {"111111", "2222222222222222", "2222222222222222"},
                   "111111",
                   "2222222222222222",
                   0},
        AcceptCase{"ChangeDeviceError",
                   PINPAD_OP_CHANGE,
                   {"111111", "222222", "222222"},
                   "111111",
                   "222222",
                   TOKEN_ERR_DEVICE}),
    [](const auto& info) { return std::string(info.param.name); });

class PinpadCancelTest : public PinpadTest, public ::testing::WithParamInterface<uint32_t> {};

// The entries would be accepted on OK, so a count of 0 is due to Cancel and not to a broken rule.
// One set of entries does for all three operations, as Type skips the fields a dialog does not
// have.
TEST_P(PinpadCancelTest, CancelAnswersCancelledWithoutCallback) {
    _S_PINPAD_PARAM param = Record(GetParam());
    WhenModal([](QWidget* dialog) {
        Enter(dialog, {"123456", "654321", "654321"});
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(Run(param), TOKEN_ERR_CANCELLED);
    EXPECT_EQ(g_calls.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, PinpadCancelTest,
                         ::testing::Values(PINPAD_OP_VERIFY, PINPAD_OP_SET, PINPAD_OP_CHANGE));

// broken goes in first and must bring up the text of errorKey; fixed is then typed into the same
// dialog. A null in fixed leaves that field as the dialog left it.
struct RuleCase {
    const char* name;
    uint32_t operation;
    Entries broken;
    const char* errorKey;
    Entries fixed;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class PinpadRuleTest : public PinpadTest, public ::testing::WithParamInterface<RuleCase> {};

// Everything about the error is captured between the two presses of OK, while the dialog still
// shows it. The second press must then end the same run with a single callback.
TEST_P(PinpadRuleTest, BrokenRuleReasksInsideTheDialog) {
    const RuleCase& c = GetParam();
    _S_PINPAD_PARAM param = Record(c.operation);
    QString shownError;
    bool newEntriesCleared = false;
    bool stillOpen = false;
    QString focusedDescription;
    WhenModal([&](QWidget* dialog) {
        Enter(dialog, c.broken);
        Press(dialog, QDialogButtonBox::Ok);
        // Comparing with the active modal widget also rules out a message box opened on top of the
        // dialog.
        stillOpen = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        shownError = LabelText(dialog, "labelError");
        focusedDescription = dialog->focusWidget()->accessibleDescription();
        const auto* newEdit = dialog->findChild<QLineEdit*>(QStringLiteral("editNewPin"));
        // A verify dialog has no such field, which counts as cleared. Elsewhere leftovers would
        // join the next entry: in SetMismatch, 123456 followed by 13572468 would give
        // 12345613572468.
        newEntriesCleared = newEdit == nullptr || newEdit->text().isEmpty();
        Enter(dialog, c.fixed);
        Press(dialog, QDialogButtonBox::Ok);
    });

    EXPECT_EQ(Run(param), 0u);

    EXPECT_TRUE(stillOpen);
    QString expected =
        XOVLocalized::localizedStringForKey(QLatin1String(c.errorKey), QStringLiteral("1033"));
    // Only the length message has placeholders. Each arg call fills the lowest-numbered one left,
    // so 6 goes into %1 and 16 into the next; calling arg on a text without any would make Qt
    // print a warning.
    if (expected.contains(QLatin1String("%1"))) {
        expected = expected.arg(6).arg(16);
    }
    EXPECT_EQ(shownError, expected);
    // A screen reader hears it with the field the focus goes to.
    EXPECT_TRUE(focusedDescription.startsWith(expected)) << focusedDescription.toStdString();
    EXPECT_TRUE(newEntriesCleared);
    EXPECT_EQ(g_calls.count, 1);
    EXPECT_EQ(g_calls.pin, "13572468");
}

// Each broken entry is meant to trip a single rule: SetTooShort repeats the same five characters
// so that they match, and ChangeMismatch drops only the last digit in the confirmation. An empty
// string types nothing, just as a null does.
INSTANTIATE_TEST_SUITE_P(Rules, PinpadRuleTest,
                         ::testing::Values(RuleCase{"VerifyEmpty",
                                                    PINPAD_OP_VERIFY,
                                                    {"", nullptr, nullptr},
                                                    "PAD_ERR_PIN_EMPTY",
                                                    {"13572468", nullptr, nullptr}},
                                           RuleCase{"SetMismatch",
                                                    PINPAD_OP_SET,
                                                    {nullptr, "123456", "123457"},
                                                    "PAD_ERR_PIN_MISMATCH",
                                                    {nullptr, "13572468", "13572468"}},
                                           RuleCase{"SetTooShort",
                                                    PINPAD_OP_SET,
                                                    {nullptr, "12345", "12345"},
                                                    "PAD_ERR_PIN_LENGTH",
                                                    {nullptr, "13572468", "13572468"}},
                                           RuleCase{"ChangeMismatch",
                                                    PINPAD_OP_CHANGE,
                                                    {"111111", "13572468", "1357246"},
                                                    "PAD_ERR_PIN_MISMATCH",
                                                    {nullptr, "13572468", "13572468"}},
                                           RuleCase{"ChangeToSamePin",
                                                    PINPAD_OP_CHANGE,
                                                    {"111111", "111111", "111111"},
                                                    "PAD_ERR_PIN_SAME",
                                                    {nullptr, "13572468", "13572468"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinpadTest, EntriesTakeNoMoreThanSixteenPrintableCharacters) {
    _S_PINPAD_PARAM param = Record(PINPAD_OP_VERIFY);
    WhenModal([](QWidget* dialog) {
        // The literal is split because a hex escape takes in every hex digit after it, and the 5
        // would become part of \xa9. The space and the two characters of the accented letter are
        // refused, leaving 12345678901234567890, of which the field keeps the first 16:
        // 1234567890123456.
        Enter(dialog, {"12 34\xc3\xa9"
                       "5678901234567890",
                       nullptr, nullptr});
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(Run(param), 0u);
    EXPECT_EQ(g_calls.pin, "1234567890123456");
}

struct LanguageCase {
    uint32_t code;
    const char* lang;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.lang;
}

class PinpadLanguageTest : public PinpadTest, public ::testing::WithParamInterface<LanguageCase> {};

// Three tries and the change flag make both optional labels appear. The language is set again
// after SetUp and before the run, and the dialog must pick it up when it opens.
TEST_P(PinpadLanguageTest, DialogSpeaksTheLanguageHandedOver) {
    const QString lang = QLatin1String(GetParam().lang);
    // Looks the expected wording up by key, so a reworded text needs no change here.
    auto text = [&](const char* key) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), lang);
    };
    SetLanguage(GetParam().code);
    _S_PINPAD_PARAM param = Record(PINPAD_OP_VERIFY, 3, 1);
    QString title, tries, notice, okText;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        tries = LabelText(dialog, "labelRemainTries");
        notice = LabelText(dialog, "labelMustChange");
        okText = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                     ->button(QDialogButtonBox::Ok)
                     ->text();
        // The texts are copied out before this, as the dialog may be gone once the call returns.
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(Run(param), TOKEN_ERR_CANCELLED);
    EXPECT_EQ(title, text("STR_ID_VERIFYPIN"));
    EXPECT_EQ(tries, text("PAD_REMAIN_TRIES").arg(3));
    EXPECT_EQ(notice, text("PAD_MUST_CHANGE"));
    EXPECT_EQ(okText, text("OK"));
}

INSTANTIATE_TEST_SUITE_P(Languages, PinpadLanguageTest,
                         ::testing::Values(LanguageCase{2052, "2052"}, LanguageCase{1033, "1033"}));

// Covers two ways to have no notice: a verify without the flag, and a change with the flag set,
// where the user is changing the PIN already.
TEST_F(PinpadTest, MustChangeNoticeOnlyWhenTheKeyAsks) {
    for (const uint32_t operation : {PINPAD_OP_VERIFY, PINPAD_OP_CHANGE}) {
        _S_PINPAD_PARAM param = Record(operation, 5, operation == PINPAD_OP_CHANGE ? 1 : 0);
        // Starts as true so that the test fails if the lambda never runs.
        bool hasNotice = true;
        WhenModal([&](QWidget* dialog) {
            hasNotice = dialog->findChild<QLabel*>(QStringLiteral("labelMustChange")) != nullptr;
            Press(dialog, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(Run(param), TOKEN_ERR_CANCELLED);
        EXPECT_FALSE(hasNotice) << std::hex << operation;
    }
}

// Each call spoils one argument and leaves the others good, so the code that comes back belongs to
// that argument. No WhenModal is arranged, because none of these calls may open anything.
TEST_F(PinpadTest, MalformedCallsAnswerWithoutDialog) {
    _S_PINPAD_PARAM good = Record(PINPAD_OP_VERIFY);
    _S_PINPAD_PARAM badSize = good;
    badSize.dwSize = 257;
    _S_PINPAD_PARAM badOperation = good;
    // An operation the library does not know has its own answer, apart from the one for a
    // malformed record.
    badOperation.dwOperation = 0x00100003;
    void* login = CallbackFor(PINPAD_OP_VERIFY);
    EXPECT_EQ(s_indicator(nullptr, login, nullptr, nullptr), PINPAD_ERR_INVALID_PARAM);
    EXPECT_EQ(s_indicator(nullptr, nullptr, nullptr, &good), PINPAD_ERR_INVALID_PARAM);
    EXPECT_EQ(s_indicator(nullptr, login, nullptr, &badSize), PINPAD_ERR_INVALID_PARAM);
    EXPECT_EQ(s_indicator(nullptr, login, nullptr, &badOperation), PINPAD_ERR_NOT_SUPPORTED);
    uint32_t code = 2052;
    EXPECT_EQ(s_param(&code, 2), PINPAD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s_param(nullptr, PINPAD_PARAM_LANGUAGE), PINPAD_ERR_INVALID_PARAM);
    _S_PINPAD_MSG message = {};
    EXPECT_EQ(s_showDialog(7, &message), PINPAD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s_showDialog(PINPAD_DIALOG_MESSAGE, nullptr), PINPAD_ERR_INVALID_PARAM);
    for (const char* name : {"Pinpad_CreateKeyEx", "Pinpad_VerifyData"}) {
        // Both names are called through the type of Pinpad_CreateKeyEx, which holds only while the
        // two functions share one signature.
        auto entry = reinterpret_cast<decltype(&Pinpad_CreateKeyEx)>(dlsym(s_library, name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(nullptr, login, nullptr, &good), PINPAD_ERR_NOT_SUPPORTED) << name;
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(g_calls.count, 0);
}

// Flag bytes A (failure) and B (warning), and the icon they give.
struct MessageLook {
    uint8_t flagA;
    uint8_t flagB;
    QMessageBox::Icon icon;
};

class PinpadMessageTest : public PinpadTest, public ::testing::WithParamInterface<MessageLook> {};

// The tags in the text must appear as typed characters, which is why both the unchanged string and
// the PlainText format are checked.
TEST_P(PinpadMessageTest, MessageShowsTitleAndTextModally) {
    _S_PINPAD_MSG message = {};
    message.szTitle = "验证密码";
    message.szText = "<b>失败</b>";
    message.bFlagA = GetParam().flagA;
    message.bFlagB = GetParam().flagB;
    QString title, text;
    int width = 0;
    int roomForTitle = 0;
    // The starting values of icon, format and modality differ from every expected one, so a lambda
    // that never ran cannot pass.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    WhenModal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        modality = box->windowModality();
        width = box->width();
        // The window manager's title bar holds the title beside its icon and buttons.
        roomForTitle = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150;
        // Which button the box offers does not matter here; any click ends the box and lets the
        // call return.
        box->buttons().front()->click();
    });
    EXPECT_EQ(s_showDialog(PINPAD_DIALOG_MESSAGE, &message), 0u);
    EXPECT_EQ(title, QStringLiteral("验证密码"));
    EXPECT_EQ(text, QStringLiteral("<b>失败</b>"));
    EXPECT_EQ(icon, GetParam().icon);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_GE(width, roomForTitle);
}

INSTANTIATE_TEST_SUITE_P(Flags, PinpadMessageTest,
                         ::testing::Values(MessageLook{0, 0, QMessageBox::Information},
                                           MessageLook{0, 1, QMessageBox::Warning},
                                           MessageLook{1, 0, QMessageBox::Critical}));

}  // namespace
