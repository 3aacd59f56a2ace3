// The verdicts of the status check on a key's PIN state and connection.
#include "ui/tools/KeyStatusCheck.h"

#include <gtest/gtest.h>

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "tests/support/HostileCertificates.h"
#include "token/CMakerTokenService.h"
#include "token/CStandardTokenService.h"

namespace {

using Level = KeyStatusCheck::Level;

// Pins the language to 1033, the same one each test passes to check(), so expected and actual
// texts come from the same language whatever language is stored as the user's choice.
QString text(const char* key) {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), QStringLiteral("1033"));
}

// One row of the PIN table. neverSet and tries go into the user PIN's attributes as they are,
// mustChange becomes a token flag, and officer picks between two sets of officer PIN attributes.
// The name ends up in the test's name, so it must be unique and made of letters, digits or
// underscores.
struct PinCase {
    const char* name;
    uint8_t neverSet;
    uint8_t tries;
    bool mustChange;
    bool officer;
    // "finding|advice" of each PIN verdict, in order.
    QStringList verdicts;
};

class PinVerdicts : public testing::TestWithParam<PinCase> {};

// Compares the whole list of PIN verdicts, so a missing, additional or reordered one fails the
// case.
TEST_P(PinVerdicts, SayTheStateAndWhatToDo) {
    const PinCase& pin = GetParam();
    KeyStatusCheck::KeyState key;
    key.answers = true;
    key.config.userPinAttr.bNeverSet = pin.neverSet;
    key.config.userPinAttr.bRemainTries = pin.tries;
    // The officer PIN is described by two fields that must agree: set with 6 tries left, or never
    // set with 0.
    key.config.soPinAttr.bNeverSet = pin.officer ? 0 : 1;
    key.config.soPinAttr.bRemainTries = pin.officer ? 6 : 0;
    key.config.appInfoRW.p11Info.flags = pin.mustChange ? CKF_USER_PIN_TO_BE_CHANGED : 0;
    QStringList verdicts;
    for (const KeyStatusCheck::Finding& finding :
         KeyStatusCheck::check(key, 0, 30, QStringLiteral("1033"))) {
        // Findings on other items are passed over, so a case lists its PIN verdicts alone.
        if (finding.item == text("KeyCheck_Item_Pin")) {
            verdicts << finding.finding + QLatin1Char('|') + finding.advice;
        }
    }
    EXPECT_EQ(verdicts, pin.verdicts);
}

// Builds the same "finding|advice" form the test collects. The finding comes as finished text
// because some need a number filled in first, while the advice is still a key.
QString verdict(const QString& finding, const char* advice) {
    return finding + QLatin1Char('|') + text(advice);
}

// The two blocked cases differ only in the officer PIN, which changes the advice but not the
// finding. NeverSet keeps 6 tries, yet must not get a verdict on tries as well. In the last case 2
// tries and the change flag each give a verdict, the tries first.
INSTANTIATE_TEST_SUITE_P(
    States, PinVerdicts,
    testing::Values(
        PinCase{"Fine",
                0,
                6,
                false,
                true,
                {verdict(text("KeyCheck_Pin_Tries").arg(6), "KeyCheck_Nothing_To_Do")}},
        PinCase{"NeverSet",
                1,
                6,
                false,
                true,
                {verdict(text("KeyCheck_Pin_Never_Set"), "KeyCheck_Pin_Never_Set_Do")}},
        PinCase{"BlockedWithOfficer",
                0,
                0,
                false,
                true,
                {verdict(text("KeyCheck_Pin_Blocked"), "KeyCheck_Pin_Blocked_Unblock")}},
        PinCase{"BlockedWithoutOfficer",
                0,
                0,
                false,
                false,
                {verdict(text("KeyCheck_Pin_Blocked"), "KeyCheck_Pin_Blocked_Bank")}},
        PinCase{"FewTriesAndMustChange",
                0,
                2,
                true,
                true,
                {verdict(text("KeyCheck_Pin_Few").arg(2), "KeyCheck_Pin_Few_Do"),
                 verdict(text("KeyCheck_Pin_Must_Change"), "KeyCheck_Pin_Must_Change_Do")}}),
    [](const testing::TestParamInfo<PinCase>& info) { return std::string(info.param.name); });

// A standard token tells no count: its marks are said in words, never as numbers.
TEST(KeyStatusCheck, AStandardTokensMarkedTriesAreWordsNotNumbers) {
    // Use() replaces the service for the whole process, and the verdicts on tries depend on which
    // one is current.
    ITokenService::Use(std::make_unique<CStandardTokenService>(std::string()));
    const struct {
        uint8_t tries;
        Level level;
        const char* finding;
    } cases[] = {
        {ITokenService::kTriesUnknown, Level::Ok, "KeyCheck_Pin_Not_Reported"},
        {ITokenService::kTriesFew, Level::Warning, "KeyCheck_Pin_Few_Tries"},
        {1, Level::Warning, "KeyCheck_Pin_Last_Try"},
    };
    for (const auto& c : cases) {
        KeyStatusCheck::KeyState key;
        key.answers = true;
        key.config.userPinAttr.bRemainTries = c.tries;
        key.certificates.clear();
        const std::vector<KeyStatusCheck::Finding> findings =
            KeyStatusCheck::check(key, 0, 30, QStringLiteral("1033"));
        // Stops here if there are fewer than two findings, as the PIN verdict is read at index 1.
        ASSERT_GE(findings.size(), 2u);
        EXPECT_EQ(findings[1].item, text("KeyCheck_Item_Pin_Std"));
        EXPECT_EQ(findings[1].level, c.level) << c.finding;
        EXPECT_EQ(findings[1].finding, text(c.finding));
    }
    // Later tests in this process get the maker service again.
    ITokenService::Use(std::make_unique<CMakerTokenService>());
}

TEST(KeyStatusCheck, AKeyThatDoesNotAnswerGetsOnlyThatVerdict) {
    KeyStatusCheck::KeyState key;
    key.answers = false;
    const std::vector<KeyStatusCheck::Finding> findings =
        KeyStatusCheck::check(key, 0, 30, QStringLiteral("1033"));
    // Exactly one finding: once answers is false, no verdict on PIN or certificates may follow.
    // The assertion also guards the read of index 0.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].level, Level::Problem);
    EXPECT_EQ(findings[0].finding, text("KeyCheck_No_Answer"));
}

TEST(KeyStatusCheck, CertificatesSharingALabelGetOneWarningPerSharedLabel) {
    KeyStatusCheck::KeyState key;
    key.answers = true;
    key.config.userPinAttr.bRemainTries = 6;
    // "cert" occurs three times and must give a single warning with the count 3, not one per
    // repeat; "sign" and "own" occur once and give none.
    key.certificateLabels = {"cert", "sign", "cert", "", "cert", "own"};
    std::vector<QString> shared;
    for (const KeyStatusCheck::Finding& finding :
         KeyStatusCheck::check(key, 0, 30, QStringLiteral("1033"))) {
        if (finding.item == text("KeyCheck_Item_Labels")) {
            EXPECT_EQ(finding.level, Level::Warning);
            EXPECT_EQ(finding.advice, text("KeyCheck_Labels_Shared_Do"));
            shared.push_back(finding.finding);
        }
    }
    // The count fills the first placeholder and the label the second.
    EXPECT_EQ(shared, std::vector<QString>{text("KeyCheck_Labels_Shared").arg(3).arg("cert")});
}

}  // namespace

TEST(KeyStatusCheck, EveryCertificateGetsItsVerdictAndOneThatCannotBeReadSaysSo) {
    const std::vector<uint8_t> good = hostile::CertificateWithCommonName("Good");
    for (const hostile::CertValue& value : hostile::CertValues()) {
        SCOPED_TRACE(value.name);
        KeyStatusCheck::KeyState key;
        key.answers = true;
        key.config.userPinAttr.bRemainTries = 6;
        // The good certificate goes in after the odd one, so its verdict shows that the check
        // carries on past a value it cannot read. The size is passed explicitly because DER data
        // can contain zero bytes.
        for (const std::vector<uint8_t>* der : {&value.der, &good}) {
            key.certificates.emplace_back(reinterpret_cast<const char*>(der->data()),
                                          static_cast<qsizetype>(der->size()));
        }
        const auto findings =
            KeyStatusCheck::check(key, std::time(nullptr), 30, QStringLiteral("1033"));
        int goodOnes = 0;
        int unreadable = 0;
        for (const KeyStatusCheck::Finding& finding : findings) {
            goodOnes += finding.item.contains(QStringLiteral("Good")) ? 1 : 0;
            unreadable += finding.finding == text("Certificate_Unreadable") ? 1 : 0;
        }
        // Exactly one finding names the good certificate: it is neither dropped nor reported
        // twice.
        EXPECT_EQ(goodOnes, 1);
        // None is accepted too, since a value may still be readable; two would mean that the
        // trouble spread beyond the odd certificate or was reported twice.
        EXPECT_LE(unreadable, 1);
    }
}
