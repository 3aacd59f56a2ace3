// The token flags of a standard module as the key model's record and PIN codes read them:
// tries only where the flags say them, never a made-up count.
#include <gtest/gtest.h>

#include "token/CStandardTokenService.h"
#include "token/PinLengthRule.h"

namespace {

// One row: the flags added to CKF_TOKEN_INITIALIZED, then the never-set mark and the user's and
// officer's remaining tries that the record must show for them.
struct FlagCase {
    CK_FLAGS flags;
    uint8_t neverSet;
    uint8_t userTries;
    uint8_t officerTries;
};

class TokenFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(TokenFlagsTest, RecordSaysWhatTheFlagsSay) {
    CK_TOKEN_INFO info = {};
    // PKCS#11 pads text fields with blanks and does not end them with a null, so this is an empty
    // label.
    std::fill(std::begin(info.label), std::end(info.label), ' ');
    info.flags = CKF_TOKEN_INITIALIZED | GetParam().flags;
    info.ulMaxPinLen = CK_UNAVAILABLE_INFORMATION;
    info.ulMinPinLen = 4;
    _S_DEV_CONFIG record = {};
    // The caller states the record's size beforehand, and FillRecord must leave it as it was.
    record.dwSize = sizeof record;
    CStandardTokenService::FillRecord(info, &record);
    EXPECT_EQ(record.dwSize, sizeof record);
    EXPECT_EQ(record.userPinAttr.bNeverSet, GetParam().neverSet);
    EXPECT_EQ(record.userPinAttr.bRemainTries, GetParam().userTries);
    EXPECT_EQ(record.soPinAttr.bRemainTries, GetParam().officerTries);
    EXPECT_EQ(record.appInfoRW.p11Info.maxPinLen, 0u);  // not reported
    EXPECT_EQ(record.appInfoRW.p11Info.minPinLen, 4u);
}

constexpr uint8_t kUnknown = ITokenService::kTriesUnknown;
constexpr uint8_t kFew = ITokenService::kTriesFew;

// The stronger flag wins: a low count alone gives kTriesFew, the final try makes that exactly 1,
// and a locked PIN gives 0 even beside the final-try flag, as the officer's last row shows. User
// and officer are judged apart, so a locked user PIN can stand next to an officer PIN with few
// tries. Without CKF_USER_PIN_INITIALIZED the never-set mark is 1, but the tries remain unknown.
INSTANTIATE_TEST_SUITE_P(
    Flags, TokenFlagsTest,
    ::testing::Values(
        FlagCase{CKF_USER_PIN_INITIALIZED, 0, kUnknown, kUnknown},
        FlagCase{0, 1, kUnknown, kUnknown},
        FlagCase{CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_COUNT_LOW, 0, kFew, kUnknown},
        FlagCase{CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY, 0, 1,
                 kUnknown},
        FlagCase{CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_LOCKED | CKF_SO_PIN_COUNT_LOW, 0, 0, kFew},
        FlagCase{CKF_USER_PIN_INITIALIZED | CKF_SO_PIN_LOCKED | CKF_SO_PIN_FINAL_TRY, 0, kUnknown,
                 0}));

TEST(StandardRecordTest, MemoryTheTokenDoesNotReportIsMarkedNotZero) {
    CK_TOKEN_INFO info = {};
    info.ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
    info.ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    // A reported zero is a real size and must stay 0, distinct from the two fields above that are
    // not reported.
    info.ulTotalPrivateMemory = 0;
    // 2 to the 40th power needs a 64-bit CK_ULONG and is meant to overflow the record's field.
    info.ulFreePrivateMemory = CK_ULONG{1} << 40;
    _S_DEV_CONFIG record = {};
    CStandardTokenService::FillRecord(info, &record);
    const _TOKEN_P11INTO& p11 = record.appInfoRW.p11Info;
    EXPECT_EQ(p11.totalPublicMemory, ITokenService::kMemoryNotReported);
    EXPECT_EQ(p11.freePublicMemory, ITokenService::kMemoryNotReported);
    EXPECT_EQ(p11.totalPrivateMemory, 0u);
    // More than the record holds is the most it can say, not a made-up small size.
    EXPECT_EQ(p11.freePrivateMemory, ITokenService::kMemoryNotReported - 1);
}

// The lengths a token reports, bounded: none or too long a maximum is the entry's own.
TEST(PinLengthRuleTest, ReportedLengthsAreBounded) {
    // A maximum of 0 or one beyond kLongest becomes kLongest, and a minimum of 0 becomes 1. The
    // maximum is settled first and then caps the minimum: 9..8 turns into 8..8, and two values of
    // 0xFFFFFFFF both end at kLongest rather than as negative numbers.
    const struct {
        uint32_t min, max;
        int ruleMin, ruleMax;
    } cases[] = {
        {4, 255, 4, 255},  // SoftHSM2
        {4, 8, 4, 8},      // a card through OpenSC
        {0, 0, 1, PinLengthRule::kLongest},
        {4, 100000, 4, PinLengthRule::kLongest},
        {9, 8, 8, 8},
        {0xFFFFFFFF, 0xFFFFFFFF, PinLengthRule::kLongest, PinLengthRule::kLongest},
    };
    for (const auto& c : cases) {
        const PinLengthRule rule = PinLengthRule::reported(c.min, c.max);
        EXPECT_EQ(rule.minLength, c.ruleMin) << c.min << ".." << c.max;
        EXPECT_EQ(rule.maxLength, c.ruleMax) << c.min << ".." << c.max;
    }
}

// What the module answered, the token flags as they stand after that answer, and the code the
// service must make of the two.
struct PinCase {
    CK_RV rv;
    CK_FLAGS flagsAfter;
    uint32_t code;
};

class PinResultTest : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinResultTest, CodeSaysNoMoreThanTheModule) {
    EXPECT_EQ(CStandardTokenService::PinResult(GetParam().rv, GetParam().flagsAfter),
              GetParam().code);
}

// The flags refine only a wrong PIN: none gives the plain code, a low count the "few" code, the
// final try the base plus 1 for one try left, and a lock the blocked code, though the module
// itself said only "incorrect". CKR_PIN_LOCKED needs no flag for the same result. A PIN of the
// wrong length is a device error, not a wrong PIN, so it does not suggest that a try was used up.
INSTANTIATE_TEST_SUITE_P(
    Results, PinResultTest,
    ::testing::Values(PinCase{CKR_OK, 0, 0},
                      PinCase{CKR_PIN_INCORRECT, 0, ITokenService::kErrPinWrong},
                      PinCase{CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW,
                              ITokenService::kErrPinWrongFew},
                      PinCase{CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY,
                              TOKEN_ERR_PIN_WRONG_BASE + 1},
                      PinCase{CKR_PIN_INCORRECT, CKF_USER_PIN_LOCKED, TOKEN_ERR_PIN_BLOCKED},
                      PinCase{CKR_PIN_LOCKED, 0, TOKEN_ERR_PIN_BLOCKED},
                      PinCase{CKR_TOKEN_NOT_PRESENT, 0, TOKEN_ERR_REMOVED},
                      PinCase{CKR_DEVICE_REMOVED, 0, TOKEN_ERR_REMOVED},
                      PinCase{CKR_PIN_LEN_RANGE, 0, TOKEN_ERR_DEVICE}));

}  // namespace
