// The standard token service and the key model over SoftHSM2: tokens, their certificates and
// key pairs as other software wrote them, the PIN, deletion and clean-up, each checked with
// an ordinary PKCS#11 client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StandardTokens.h"
#include "ToolRun.h"
#include "token/CMivraTokenManager.h"
#include "token/CP11Inter.h"
#include "token/CStandardTokenService.h"

namespace {

// Drops the blanks at the end: "beta" and 28 blanks have their last other character at 3, so four
// are kept. For a field of blanks alone the search gives npos, and npos + 1 wraps to 0, which
// leaves an empty string.
std::string Padded(const uint8_t* field, size_t size) {
    std::string text(reinterpret_cast<const char*>(field), size);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Only a view of the text, so the text must outlive the call that gets it.
const uint8_t* Bytes(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

uint32_t Length(const char* text) {
    return static_cast<uint32_t>(std::strlen(text));
}

// The cases share one service and one set of tokens and leave their changes behind, so they count
// on running in the order written. The wrong-PIN case logs in to beta with the first user PIN,
// which the next case replaces; the deletions thin out alpha; the last case adds a third token,
// while the first two expect exactly two.
class StandardTokenServiceTest : public ::testing::Test {
protected:
    // The environment's SetUp has put the service in place before any fixture is built, so the
    // reference can be bound here.
    ITokenService& service = ITokenService::Current();
    CMivraTokenManager manager;

    // The listed key with this label; null when none is.
    const CMivraTokenItem* key(const CMivraTokenList& list, const std::string& label) {
        // The result points into the list, so the list must be kept while the item is used.
        for (const CMivraTokenItem& item : list) {
            if (Padded(item.GetTokenInfo()->m_devConfig.appInfoRW.p11Info.label, 32) == label) {
                return &item;
            }
        }
        return nullptr;
    }

    // Returns the number alone, as the list ends with this method. An unknown label gives 0, which
    // the service refuses as a removed token, so a missing token shows up as a failed call.
    uint32_t slotOf(const std::string& label) {
        const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
        const CMivraTokenItem* item = key(*list, label);
        return item != nullptr ? item->GetSlotID() : 0;
    }

    uint32_t login(const std::string& label, const char* pin) {
        return service.Login(slotOf(label), Bytes(pin), Length(pin));
    }

    // A writing session on the token for the object and officer operations.
    void open(CP11Inter& inter, const std::string& label) {
        // A failed ASSERT leaves only this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that the case stops as well.
        ASSERT_EQ(inter.Init(service.ModulePath().c_str()), 0u);
        ASSERT_EQ(inter.OpenWriteSession(slotOf(label)), 0u);
    }
};

TEST_F(StandardTokenServiceTest, ListsTheInitialisedTokensWithTheirInformation) {
    ASSERT_EQ(service.ContextInit(), 0u);
    uint64_t slots[4] = {};
    // Holds the room in slots on the way in and the number found on the way out. Room for four
    // lets a surplus slot show as a wrong count.
    uint64_t count = 4;
    ASSERT_EQ(service.GetSlotList(1, slots, &count), 0u);
    // SoftHSM2's free slot holds an uninitialised token, which is no key.
    ASSERT_EQ(count, 2u);
    for (const uint64_t slot : {slots[0], slots[1]}) {
        // Slot 0 is kept for "no token", as slotOf and the refusal checked below rely on it.
        EXPECT_NE(slot, 0u);
        _S_DEV_CONFIG record = {};
        ASSERT_EQ(service.GetTokenInfo(static_cast<uint32_t>(slot), &record), 0u);
        const _TOKEN_P11INTO& info = record.appInfoRW.p11Info;
        EXPECT_EQ(Padded(info.manufacturerID, 32), "SoftHSM project");
        EXPECT_EQ(Padded(info.model, 16), "SoftHSM v2");
        // A serial number of 16 characters fills its field, so no padding is cut off.
        EXPECT_EQ(Padded(info.serialNumber, 16).size(), 16u);
        EXPECT_EQ(record.userPinAttr.bNeverSet, 0);
        EXPECT_NE(info.flags & CKF_TOKEN_INITIALIZED, 0u);
    }
    _S_DEV_CONFIG record = {};
    EXPECT_EQ(service.GetTokenInfo(0, &record), TOKEN_ERR_REMOVED);
    EXPECT_EQ(service.GetTokenInfo(0x7FFFFFF0, &record), TOKEN_ERR_REMOVED);
}

TEST_F(StandardTokenServiceTest, CertificatesPairWithKeysByIdAndStrayPairsNeedClearing) {
    const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(list->GetFaults().empty());
    const CMivraTokenItem* alpha = key(*list, "alpha");
    ASSERT_NE(alpha, nullptr);
    // Certificates 01 (RSA pair), 02 (EC pair), 03 (no key); pair 04 without certificate.
    EXPECT_EQ(alpha->GetValidCertCount(), 3u);
    // The three certificates and the stray pair each have an entry, but the pair's entry is not
    // valid.
    EXPECT_EQ(alpha->GetCertNum(), 4u);
    EXPECT_TRUE(alpha->GetTokenInfo()->m_bNeedClear);
    uint32_t ecCertificates = 0;
    // Entries are numbered from 1, so the count itself is the last index.
    for (uint32_t i = 1; i <= alpha->GetCertNum(); ++i) {
        const CMivraCertItem* entry = alpha->GetCertItem(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_certLen > 0, entry->m_bValid != 0);
        // Adds 1 only for a valid entry with an EC key; the comparison yields 0 or 1.
        ecCertificates += entry->m_bValid != 0 && entry->m_algorithm == CP11Inter::kAlgorithmEC;
    }
    EXPECT_EQ(ecCertificates, 1u);
    const CMivraTokenItem* beta = key(*list, "beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->GetValidCertCount(), 1u);
    EXPECT_FALSE(beta->GetTokenInfo()->m_bNeedClear);
}

TEST_F(StandardTokenServiceTest, LoginTakesTheRightPinAndNamesNoCountForAWrongOne) {
    // The good login comes first on purpose: a PKCS#11 module may answer a repeated login with
    // "already logged in" without judging the PIN, and the service must still report the wrong
    // one.
    EXPECT_EQ(login("beta", StandardTokens::kUserPin), 0u);
    // An earlier login does not let a wrong PIN through.
    const uint32_t wrong = login("beta", "000000");
    EXPECT_TRUE(wrong == ITokenService::kErrPinWrong || wrong == ITokenService::kErrPinWrongFew)
        << std::hex << wrong;
    _S_DEV_CONFIG record = {};
    ASSERT_EQ(service.GetTokenInfo(slotOf("beta"), &record), 0u);
    const bool countLow = (record.appInfoRW.p11Info.flags & CKF_USER_PIN_COUNT_LOW) != 0;
    // Not every module marks a low count after one wrong PIN, so either code is accepted above,
    // but it must agree with the flag the token shows now.
    EXPECT_EQ(wrong == ITokenService::kErrPinWrongFew, countLow);
    EXPECT_EQ(record.userPinAttr.bRemainTries,
              countLow ? ITokenService::kTriesFew : ITokenService::kTriesUnknown);
    uint8_t pinAttr[8] = {};
    ASSERT_EQ(service.ManTokenParam(slotOf("beta"), TOKEN_PARAM_PINATTR, pinAttr), 0u);
    // The parameter call and the record must tell the same number of tries; it sits in the third
    // byte.
    EXPECT_EQ(pinAttr[2], record.userPinAttr.bRemainTries);
}

TEST_F(StandardTokenServiceTest, ChangedPinIsTheOneAClientLogsInWith) {
    const char* newPin = "24681357";
    // Refused for the wrong old PIN. The change that follows still starts from the first user PIN,
    // which shows that this attempt altered nothing. The literal 6 is the length of either old
    // PIN.
    EXPECT_NE(service.SetPIN(slotOf("beta"), Bytes("111111"), 6, Bytes(newPin), Length(newPin)),
              0u);
    ASSERT_EQ(service.SetPIN(slotOf("beta"), Bytes(StandardTokens::kUserPin), 6, Bytes(newPin),
                             Length(newPin)),
              0u);
    EXPECT_TRUE(StandardTokens::clientLogsIn("beta", newPin));
    EXPECT_FALSE(StandardTokens::clientLogsIn("beta", StandardTokens::kUserPin));
}

TEST_F(StandardTokenServiceTest, OfficerSetsANewUserPin) {
    CP11Inter inter(0);
    ASSERT_NO_FATAL_FAILURE(open(inter, "beta"));
    const std::string officer = StandardTokens::kOfficerPin;
    const std::string newPin = "97531864";
    // The struct takes a pointer to writable bytes, hence the cast; it points into the strings
    // above, which must live until the calls are done.
    tag_H_DATA officerData = {reinterpret_cast<uint8_t*>(const_cast<char*>(officer.data())),
                              static_cast<uint32_t>(officer.size())};
    tag_H_DATA pinData = {reinterpret_cast<uint8_t*>(const_cast<char*>(newPin.data())),
                          static_cast<uint32_t>(newPin.size())};
    // C_InitPIN is allowed only while the officer is logged in, and the user's present PIN is not
    // needed. The logout afterwards matters too: a login holds for all of the program's sessions
    // on the token, and an officer still logged in would bar the next user login.
    ASSERT_EQ(inter.LoginSO(&officerData), 0u);
    ASSERT_EQ(inter.InitPIN(&pinData), 0u);
    (void)inter.Logout();
    EXPECT_TRUE(StandardTokens::clientLogsIn("beta", newPin));
}

TEST_F(StandardTokenServiceTest, DeletingACertificateTakesItsKeyPairAlong) {
    const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
    const CMivraTokenItem* alpha = key(*list, "alpha");
    ASSERT_NE(alpha, nullptr);
    const CMivraCertItem* rsa = nullptr;
    for (uint32_t i = 1; i <= alpha->GetCertNum(); ++i) {
        const CMivraCertItem* entry = alpha->GetCertItem(i);
        // The name of an entry here is the raw id, one byte of value 1 and not the text "01".
        if (entry->m_bValid != 0 && entry->m_strName == WEX::CStringA("\x01", 1)) {
            rsa = entry;
        }
    }
    ASSERT_NE(rsa, nullptr);
    ASSERT_EQ(login("alpha", StandardTokens::kUserPin), 0u);
    CP11Inter inter(0);
    ASSERT_NO_FATAL_FAILURE(open(inter, "alpha"));
    const tag_H_DATA id = {const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x01")), 1};
    // Points at the certificate inside the list, which therefore has to stay alive until the
    // deletion is done.
    const tag_H_DATA der = {const_cast<uint8_t*>(rsa->m_pCert.get()), rsa->m_certLen};
    ASSERT_EQ(inter.DeleteStandardCert(&id, &der, true), 0u);
    const std::string objects = StandardTokens::clientObjects("alpha", StandardTokens::kUserPin);
    // A failed client login also gives an empty string, in which the search for id 01 would find
    // nothing and pass without proof.
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.find("ID:         01"), std::string::npos) << objects;
    EXPECT_NE(objects.find("ID:         02"), std::string::npos) << objects;
    EXPECT_NE(objects.find("ID:         03"), std::string::npos) << objects;
}

TEST_F(StandardTokenServiceTest, StrayPairGoesOnlyWithTheLoginThatShowsItsPrivateKey) {
    CP11Inter inter(0);
    // The previous case leaves the user logged in, so the logout after this is what hides the
    // private key.
    ASSERT_NO_FATAL_FAILURE(open(inter, "alpha"));
    (void)inter.Logout();
    const tag_H_DATA stray = {const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x04")), 1};
    // The private key hides from a session without login: nothing goes, and that is said.
    EXPECT_EQ(inter.DeleteStandardKeyPair(&stray), static_cast<uint32_t>(CKR_USER_NOT_LOGGED_IN));
    // The client logs in by itself and so sees the whole pair, which must be untouched.
    EXPECT_NE(
        StandardTokens::clientObjects("alpha", StandardTokens::kUserPin).find("ID:         04"),
        std::string::npos);
    // The service logs in, yet the session opened in inter sees the private key, because PKCS#11
    // shares the login among a program's sessions on a token.
    ASSERT_EQ(login("alpha", StandardTokens::kUserPin), 0u);
    EXPECT_EQ(inter.DeleteStandardKeyPair(&stray), 0u);
    const std::string objects = StandardTokens::clientObjects("alpha", StandardTokens::kUserPin);
    EXPECT_EQ(objects.find("ID:         04"), std::string::npos) << objects;
    const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
    // Pair 04 was the only stray one. Certificate 03, which has no key, is still there and does
    // not ask for clearing.
    EXPECT_FALSE(key(*list, "alpha")->GetTokenInfo()->m_bNeedClear);
}

TEST_F(StandardTokenServiceTest, ATokenThatRefusesWritingSessionsIsWriteProtected) {
    // Looked up before the variable changes, so that only the fresh service meets the read-only
    // answer.
    const uint32_t slot = slotOf("alpha");
    for (const bool readOnly : {false, true}) {
        setenv("UKEY_P11WRAP_READ_ONLY", readOnly ? "1" : "0", 1);
        // A service of its own, which has not yet learnt the token's answer.
        CStandardTokenService fresh(StandardTokens::kModule);
        _S_DEV_CONFIG record = {};
        ASSERT_EQ(fresh.GetTokenInfo(slot, &record), 0u);
        EXPECT_EQ((record.appInfoRW.p11Info.flags & CKF_WRITE_PROTECTED) != 0, readOnly);
    }
    // Later cases need writing sessions again.
    unsetenv("UKEY_P11WRAP_READ_ONLY");
}

TEST_F(StandardTokenServiceTest, WhatAStandardTokenCannotDoIsRefused) {
    EXPECT_FALSE(service.Supports(ITokenService::Feature::ChangeLabel));
    EXPECT_FALSE(service.Supports(ITokenService::Feature::QuickLogin));
    EXPECT_FALSE(service.Supports(ITokenService::Feature::PinTriesCount));
    char label[] = "renamed";
    EXPECT_NE(service.ManTokenParam(slotOf("alpha"), TOKEN_PARAM_LABEL, label), 0u);
    uint8_t quickLogin = 1;
    EXPECT_NE(service.ManTokenParam(slotOf("alpha"), TOKEN_PARAM_QUICKLOGIN, &quickLogin), 0u);
    // Starts at a value other than 0, so the 0 expected below must have been written by the call.
    uint32_t multiCert = 7;
    EXPECT_EQ(service.ManTokenParam(slotOf("alpha"), TOKEN_PARAM_MULTICERT_MODE, &multiCert), 0u);
    EXPECT_EQ(multiCert, 0u);
}

TEST_F(StandardTokenServiceTest, AnAppendedEventComesBackFromTheWait) {
    _S_EVENT_INFO appended = {};
    appended.dwEventType = DATA_ADDCERT;
    appended.dwSlotID = slotOf("alpha");
    // Queued before the wait, as there is no second thread here that could supply an event.
    ASSERT_EQ(service.AppendEvent(&appended), 0u);
    _S_EVENT_INFO event = {};
    ASSERT_EQ(service.WaitEvent(&event), 0u);
    EXPECT_EQ(event.dwEventType, static_cast<uint32_t>(DATA_ADDCERT));
    EXPECT_EQ(event.dwSlotID, appended.dwSlotID);
}

TEST_F(StandardTokenServiceTest, ModuleStartedAnewListsTheTokensMadeMeanwhile) {
    // Another process makes the token, and the module already running here does not know of it
    // until it is initialised again.
    const ToolRun made = ToolRun::run({"softhsm2-util", "--init-token", "--free", "--label",
                                       "gamma", "--pin", "123456", "--so-pin", "12345678"});
    ASSERT_EQ(made.status, 0);
    // Sessions and login end with the module's new start; the keys read as before.
    ASSERT_EQ(service.Reinitialise(), 0u);
    // The temporary list lasts until the end of this statement, long enough for the comparison
    // with null.
    EXPECT_NE(key(*manager.LoadTokenList_ZEDA(), "gamma"), nullptr);
    // The new start ended every login, so this one has to work from nothing.
    EXPECT_EQ(login("alpha", StandardTokens::kUserPin), 0u);
}

}  // namespace
