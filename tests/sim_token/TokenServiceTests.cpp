// Token information record, key parameters and PIN login of the token service.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "contract/TokenService.h"
#include "tests/sim_support/TempStore.h"

namespace ukeysim::testing {
namespace {

// Calls the token service directly on a virtual key and compares its answers with the key kept in
// a temporary store. The fixture makes a new store with the plugged key "k1" for each test and
// remembers its slot, which the calls then name. Tests change the key behind the service's back
// through the store and look at what the service answers, or write through the service and read
// the key back from the store. A PIN goes in as bytes with a length, so no terminator counts.
uint32_t login(uint32_t slot, const std::string& pin) {
    return P11_TOKEN_Login(slot, reinterpret_cast<const uint8_t*>(pin.data()),
                           static_cast<uint32_t>(pin.size()));
}

class TokenServiceTest : public ::testing::Test {
protected:
    void SetUp() override { m_slot = m_temp.createKey("k1"); }

    // dwSize is filled in before the call and the rest starts as zeros. The check is an EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value; after a failure
    // the caller still gets a record.
    _S_DEV_CONFIG record() {
        _S_DEV_CONFIG info{};
        info.dwSize = sizeof info;
        EXPECT_EQ(P11_TOKEN_GetTokenInfo(m_slot, 0, &info), 0u);
        return info;
    }

    TempStore m_temp;
    uint32_t m_slot = 0;
};

TEST_F(TokenServiceTest, RecordHoldsTheKeyAtItsOffsets) {
    m_temp.store().modifyKey("k1", [](VirtualKey& key) {
        key.quickLogin = true;
        key.pinpadLanguage = 1033;
        key.remainingTries = 4;
    });
    const _S_DEV_CONFIG info = record();
    // The record is read as plain bytes at fixed offsets, so a member that moves or changes size
    // fails here even when the code still compiles.
    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(info.dwSize, 396u);
    // Text fields are padded with spaces and carry no terminator, so the length is given: 8
    // characters of "Label k1" and 24 spaces fill the 32 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 168), 32),
              "Label k1" + std::string(24, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 248), 16),
              "SNk1" + std::string(12, ' '));
    uint32_t flags = 0;
    std::memcpy(&flags, raw + 264, 4);
    EXPECT_NE(flags & 0x8u, 0u);      // user PIN initialised
    // The full count is 6, so the 4 tries set above are enough to raise this flag.
    EXPECT_NE(flags & 0x10000u, 0u);  // count low after a wrong PIN
    uint32_t config = 0;
    std::memcpy(&config, raw + 332, 4);
    EXPECT_EQ((config >> 8) & 1u, 1u);  // quick login
    uint16_t language = 0;
    std::memcpy(&language, raw + 340, 2);
    EXPECT_EQ(language, 1033);
    EXPECT_EQ(raw[388], 0);  // PIN set
    EXPECT_EQ(raw[390], 4);  // tries
}

TEST_F(TokenServiceTest, SlotListRespectsTheCapacity) {
    m_temp.createKey("k2");
    m_temp.createKey("k3");
    uint64_t slots[2] = {};
    // The count goes in as the room in the array and comes out as the slots written: three keys
    // are plugged, but 2 goes in and 2 comes back, with the lowest slots first.
    uint64_t slotCount = 2;
    ASSERT_EQ(P11_TOKEN_GetSlotList(1, slots, &slotCount), 0u);
    EXPECT_EQ(slotCount, 2u);
    EXPECT_EQ(slots[0], 1u);
    EXPECT_EQ(slots[1], 2u);
    EXPECT_NE(P11_TOKEN_GetSlotList(1, slots, nullptr), 0u);
}

TEST_F(TokenServiceTest, PulledKeyAnswersRemoved) {
    m_temp.store().pull("k1");
    _S_DEV_CONFIG info{};
    EXPECT_EQ(P11_TOKEN_GetTokenInfo(m_slot, 0, &info), TOKEN_ERR_REMOVED);
    // Even the right PIN gets the removed answer, not a PIN error.
    EXPECT_EQ(login(m_slot, TempStore::kPin), TOKEN_ERR_REMOVED);
    uint8_t attributes[8] = {};
    EXPECT_EQ(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_PINATTR, attributes), TOKEN_ERR_REMOVED);
}

TEST_F(TokenServiceTest, LabelIsWrittenOnlyWhenValid) {
    struct Case {
        std::string label;
        bool accepted;
    };
    // The limit is 32 bytes, not characters: the first label has 4 characters in 12 bytes. The
    // last two are not valid UTF-8: 0xC3 needs a continuation byte where "(" stands, and ED A0 80
    // encodes a surrogate.
    for (const Case& c : {Case{"新的标签", true}, Case{std::string(32, 'a'), true},
                          Case{std::string(33, 'a'), false}, Case{"bad\xC3(", false},
                          Case{"\xED\xA0\x80", false}}) {
        // Read again for each case, since accepted labels stay: the 33-byte label must leave the
        // 32 letters of the case before it.
        const std::string before = m_temp.store().readKey("k1").label;
        const uint32_t rv =
            P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_LABEL, const_cast<char*>(c.label.c_str()));
        EXPECT_EQ(rv == 0, c.accepted) << c.label;
        EXPECT_EQ(m_temp.store().readKey("k1").label, c.accepted ? c.label : before);
    }
}

TEST_F(TokenServiceTest, ParametersReadAndWriteTheKey) {
    uint8_t attributes[8] = {};
    m_temp.store().modifyKey("k1", [](VirtualKey& key) {
        key.remainingTries = 3;
        key.dualCertMode = 1;
    });
    ASSERT_EQ(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_PINATTR, attributes), 0u);
    // The tries are at index 2, just as byte 390 of the record is two past byte 388.
    EXPECT_EQ(attributes[2], 3);

    uint8_t quick = 1;
    ASSERT_EQ(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_QUICKLOGIN, &quick), 0u);
    EXPECT_TRUE(m_temp.store().readKey("k1").quickLogin);
    // Only the value 1 is shown to be accepted; 2 is refused rather than taken as true.
    quick = 2;
    EXPECT_NE(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_QUICKLOGIN, &quick), 0u);

    uint32_t mode = 0;
    ASSERT_EQ(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_MULTICERT_MODE, &mode), 0u);
    EXPECT_EQ(mode, 1u);

    const uint8_t vendorBytes[] = {1, 2};
    _S_TOKEN_PARAM_DATA announce{2, vendorBytes};
    EXPECT_EQ(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_MULTICERT_DELETE, &announce), 0u);
    // The length is still 2, so a null pointer now promises bytes that are not there.
    announce.pbData = nullptr;
    EXPECT_NE(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_MULTICERT_DELETE, &announce), 0u);

    EXPECT_NE(P11_TOKEN_ManTokenParam(m_slot, 77, &mode), 0u);
    EXPECT_NE(P11_TOKEN_ManTokenParam(m_slot, TOKEN_PARAM_PINATTR, nullptr), 0u);
}

TEST_F(TokenServiceTest, WrongPinsCountDownThenBlock) {
    // The unsigned counter runs 5, 4, 3, 2, 1, 0 and then wraps to its largest value, which ends
    // the loop. The sixth wrong PIN still answers the base code plus 0; blocked comes from the
    // next attempt on, even with the right PIN.
    for (uint32_t left = 5; left <= 5; --left) {
        EXPECT_EQ(login(m_slot, "000000"), TOKEN_ERR_PIN_WRONG_BASE + left);
        EXPECT_EQ(record().userPinAttr.bRemainTries, left);
    }
    EXPECT_EQ(login(m_slot, "000000"), TOKEN_ERR_PIN_BLOCKED);
    EXPECT_EQ(login(m_slot, TempStore::kPin), TOKEN_ERR_PIN_BLOCKED);
}

TEST_F(TokenServiceTest, RightPinResetsTheTries) {
    EXPECT_EQ(login(m_slot, "000000"), TOKEN_ERR_PIN_WRONG_BASE + 5);
    EXPECT_EQ(login(m_slot, TempStore::kPin), 0u);
    EXPECT_EQ(record().userPinAttr.bRemainTries, 6);
}

TEST_F(TokenServiceTest, SettingTheFirstPinClearsTheNeverSetState) {
    m_temp.store().modifyKey("k1", [](VirtualKey& key) {
        key.userPin.reset();
        key.markPinNeverSet();
    });
    EXPECT_EQ(record().userPinAttr.bNeverSet, 1);
    const std::string newPin = "13572468";
    // A key without a PIN takes its first one with a null old PIN of length 0.
    ASSERT_EQ(P11_TOKEN_SetPIN(m_slot, nullptr, 0, reinterpret_cast<const uint8_t*>(newPin.data()),
                               static_cast<uint32_t>(newPin.size())),
              0u);
    EXPECT_EQ(record().userPinAttr.bNeverSet, 0);
    EXPECT_EQ(login(m_slot, newPin), 0u);

    const std::string wrong = "00000000";
    // Once a PIN exists the old one is checked, and a wrong one costs a try as a login does: 6
    // becomes 5.
    EXPECT_EQ(P11_TOKEN_SetPIN(m_slot, reinterpret_cast<const uint8_t*>(wrong.data()), 8,
                               reinterpret_cast<const uint8_t*>(newPin.data()), 8),
              TOKEN_ERR_PIN_WRONG_BASE + 5);
}

}  // namespace
}  // namespace ukeysim::testing

namespace ukeysim::testing {
namespace {

// What the token service answers, as a user who owns the store and lacks a permission on
// one of its folders; root bypasses permissions, so the call runs as another user.
uint32_t SlotListAnswerWithoutPermission(const std::filesystem::path& store,
                                         const std::filesystem::path& folder) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(store)) {
            (void)!::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        (void)!::chown(store.c_str(), kNobody, kNobody);
    }
    ::chmod(folder.c_str(), 0);
    int answer[2];
    if (::pipe(answer) != 0) {
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(10);
        }
        uint64_t slots[10] = {};
        uint64_t count = 10;
        const uint32_t rv = P11_TOKEN_GetSlotList(0, slots, &count);
        (void)!::write(answer[1], &rv, sizeof rv);
        ::_exit(0);
    }
    uint32_t rv = 0;
    (void)!::read(answer[0], &rv, sizeof rv);
    ::waitpid(child, nullptr, 0);
    ::close(answer[0]);
    ::close(answer[1]);
    ::chmod(folder.c_str(), 0700);
    if (root) {
        (void)!::chown(folder.c_str(), 0, 0);
    }
    return rv;
}

}  // namespace

TEST(TokenServicePermissions, AStoreFolderWithoutPermissionIsSaidToBeDenied) {
    for (const char* sub : {"", "keys", "slots"}) {
        SCOPED_TRACE(sub);
        TempStore temp;
        temp.createKey("k1");
        const std::filesystem::path folder = temp.path() / sub;
        EXPECT_EQ(SlotListAnswerWithoutPermission(temp.path(), folder), TOKEN_ERR_ACCESS_DENIED);
    }
}

}  // namespace ukeysim::testing
