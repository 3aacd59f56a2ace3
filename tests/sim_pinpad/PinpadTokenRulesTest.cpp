// The pad on a token of another maker: named by its model, its tries as the token marks
// them (never a mark as a number), and its own PIN lengths in the rule, the error and the
// fields.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>

#include "contract/PinpadRecords.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "tests/pinpad_support/PinpadTestSupport.h"

namespace {

// Holds the new PIN that reached RulesSetPin. SetUp empties it, so an empty string after a run
// means no PIN arrived.
std::string g_rulesPin;

// Copies the PIN during the call and reports success, which lets the dialog finish.
uint32_t RulesSetPin(uint32_t, const uint8_t*, uint32_t, const uint8_t* pin, uint32_t length) {
    g_rulesPin.assign(reinterpret_cast<const char*>(pin), length);
    return 0;
}

// Gives a verify record a callback of the right signature. Its one user closes the dialog instead
// of pressing OK.
uint32_t RulesLogin(uint32_t, const uint8_t*, uint32_t) {
    return 0;
}

QString English(const char* key) {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), QStringLiteral("1033"));
}

// Pads with blanks and writes no terminating zero, as fixed-width token fields are laid out:
// "alpha" is five letters and then blanks up to N. The text must not be longer than the field.
template <size_t N>
void Fill(uint8_t (&field)[N], const char* text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text, std::strlen(text));
}

class PinpadTokenRulesTest : public ::testing::Test {
protected:
    // The language is set once for the suite, because no test here changes it.
    static void SetUpTestSuite() {
        TestApp();
        s_indicator = PadLibrary::get().indicator;
        ASSERT_TRUE(s_indicator != nullptr && PadLibrary::get().param != nullptr);
        const uint32_t english = 1033;
        ASSERT_EQ(PadLibrary::get().param(&english, PINPAD_PARAM_LANGUAGE), 0u);
    }
    void SetUp() override { g_rulesPin.clear(); }

    // A SoftHSM2-like token: model, blank padded fields, tries marked, PINs of 4 to 8.
    static _S_PINPAD_PARAM StandardRecord(uint8_t tries) {
        _S_PINPAD_PARAM param = PinpadParamDefaults();
        param.dwOperation = PINPAD_OP_SET;
        param.dwSlotID = 3;
        Fill(param.keyLabel, "alpha");
        Fill(param.keySerial, "0fc562f9f10e99b2");
        Fill(param.keyModel, "SoftHSM v2");
        // Says that bRemainTries holds one of the PINPAD_TRIES marks and not a plain count.
        param.bTriesMarked = 1;
        param.bRemainTries = tries;
        param.bMinPinLen = 4;
        param.bMaxPinLen = 8;
        return param;
    }
    // Fits only records that set a PIN, since it always passes RulesSetPin. The verify test calls
    // s_indicator itself.
    static uint32_t Run(_S_PINPAD_PARAM& param) {
        return s_indicator(nullptr, reinterpret_cast<void*>(&RulesSetPin), nullptr, &param);
    }
    static QString Label(QWidget* dialog, const char* name) {
        const auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        return label != nullptr && label->isVisibleTo(dialog) ? label->text() : QString();
    }
    // Clears each field first, so it can be called twice in one dialog. Both fields get the same
    // text, which keeps the mismatch rule out of play, and OK is pressed at the end.
    static void Enter(QWidget* dialog, const char* pin) {
        for (const char* name : {"editNewPin", "editConfirmPin"}) {
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
            edit->clear();
            QTest::keyClicks(edit, QLatin1String(pin));
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    static inline decltype(&Pinpad_Indicator) s_indicator = nullptr;
};

// Each mark must select its own sentence. Closing the window counts as cancelling, so no PIN is
// needed to end the run.
TEST_F(PinpadTokenRulesTest, MarkedTriesAreSaidInWordsNeverAsTheMarksNumber) {
    const struct {
        uint8_t tries;
        const char* key;
    } cases[] = {
        {1, "PinState_LastTry"},
        {PINPAD_TRIES_FEW, "PinState_FewTries"},
        {PINPAD_TRIES_UNKNOWN, "PAD_TRIES_NOT_REPORTED"},
    };
    for (const auto& c : cases) {
        _S_PINPAD_PARAM param = StandardRecord(c.tries);
        QString tries;
        QString key;
        WhenModal([&](QWidget* dialog) {
            tries = Label(dialog, "labelRemainTries");
            key = Label(dialog, "labelKey");
            dialog->close();
        });
        EXPECT_EQ(Run(param), TOKEN_ERR_CANCELLED);
        EXPECT_EQ(tries, English(c.key)) << c.key;
        // For a last try, for example, the text may not contain the digit 1 anywhere.
        EXPECT_FALSE(tries.contains(QString::number(c.tries))) << tries.toStdString();
        // The model, label and serial must appear without their padding blanks. Passing all three
        // to one arg call replaces them in a single pass, so a percent sign inside one value is
        // not expanded.
        EXPECT_EQ(key, English("KeyName_Model")
                           .arg(QStringLiteral("SoftHSM v2"), QStringLiteral("alpha"),
                                QStringLiteral("0fc562f9f10e99b2")));
    }
}

TEST_F(PinpadTokenRulesTest, AStandardTokenAskingForANewPinSpeaksOfTheToken) {
    _S_PINPAD_PARAM param = StandardRecord(PINPAD_TRIES_UNKNOWN);
    // The record is built for setting a PIN, so changing the operation means passing the login
    // callback below as well.
    param.dwOperation = PINPAD_OP_VERIFY;
    param.bMustChangePin = 1;
    QString note;
    WhenModal([&](QWidget* dialog) {
        note = Label(dialog, "labelMustChange");
        dialog->close();
    });
    EXPECT_EQ(s_indicator(nullptr, reinterpret_cast<void*>(&RulesLogin), nullptr, &param),
              TOKEN_ERR_CANCELLED);
    EXPECT_EQ(note, English("PAD_MUST_CHANGE_Std"));
}

// With limits of 4 and 8, the three digits 123 must be refused with the token's own numbers in the
// error, and 1234, exactly at the lower limit, must go through in the same dialog.
TEST_F(PinpadTokenRulesTest, TheTokensOwnLengthsMakeTheRule) {
    _S_PINPAD_PARAM param = StandardRecord(PINPAD_TRIES_UNKNOWN);
    QString rule;
    QString error;
    int maxLength = 0;
    WhenModal([&](QWidget* dialog) {
        rule = Label(dialog, "labelRule");
        // Read before typing, because the second Enter ends the dialog.
        maxLength = dialog->findChild<QLineEdit*>(QStringLiteral("editNewPin"))->maxLength();
        Enter(dialog, "123");
        error = Label(dialog, "labelError");
        Enter(dialog, "1234");
    });
    EXPECT_EQ(Run(param), 0u);
    EXPECT_EQ(rule, English("PAD_PIN_RULE").arg(4).arg(8));
    EXPECT_EQ(error, English("PAD_ERR_PIN_LENGTH").arg(4).arg(8));
    EXPECT_EQ(maxLength, 8);
    EXPECT_EQ(g_rulesPin, "1234");
}

// Forty characters exceed the 16 that apply to default records, so they arrive whole only if the
// field takes its limit from the record.
TEST_F(PinpadTokenRulesTest, ALongPinReachesATokenThatTakesIt) {
    _S_PINPAD_PARAM param = StandardRecord(PINPAD_TRIES_UNKNOWN);
    param.bMaxPinLen = 255;
    const std::string pin(40, 'k');
    WhenModal([&](QWidget* dialog) { Enter(dialog, pin.c_str()); });
    EXPECT_EQ(Run(param), 0u);
    EXPECT_EQ(g_rulesPin, pin);
}

}  // namespace
