#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempStore.h"
#include "sim/store/KeyFile.h"
#include "sim/store/KeyFileMemo.h"
#include "sim/store/StoreError.h"

using ukeysim::KeyStore;
using ukeysim::PinResult;
using ukeysim::StoreError;
using ukeysim::VirtualKey;

namespace {

constexpr char kStorePin[] = "Qz7#pin88";

class KeyStoreTest : public ::testing::Test {
protected:
    TempStore temp;
    KeyStore& store = temp.store();
};

TEST_F(KeyStoreTest, KeyRoundTripsEveryField) {
    VirtualKey key = TempStore::makeKey("k1", kStorePin);
    key.label = "测试标签";
    key.manufacturer = "M";
    key.model = "X1";
    key.totalPublicMemory = 1000;
    key.freePublicMemory = 10;
    key.tokenFlags = 0x80405;
    key.maxTries = 10;
    key.remainingTries = 3;
    key.resetSoPin("officer-1");
    key.soMaxTries = 8;
    key.soRemainingTries = 2;
    key.quickLogin = true;
    key.pinpadLanguage = 1033;
    key.dualCertMode = 7;
    key.createObject({{0x80000004, {'a', 'b'}}, {0x11, {}}, {0x0, {0, 1, 2, 255}}});
    store.createKey(key);

    const VirtualKey back = store.readKey("k1");
    EXPECT_EQ(ukeysim::KeyFile::toJson(back), ukeysim::KeyFile::toJson(key));
    EXPECT_EQ(back.label, "测试标签");
    EXPECT_EQ(back.soRemainingTries, 2);
    VirtualKey officer = back;
    EXPECT_EQ(officer.verifySoPin("officer-1").status, PinResult::Status::Ok);
    EXPECT_EQ(officer.soRemainingTries, 8);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_EQ(*back.objects[0].get(0x0), (ukeysim::Bytes{0, 1, 2, 255}));
    EXPECT_TRUE(back.objects[0].get(0x11)->empty());
}

TEST_F(KeyStoreTest, KeyFileHoldsNoClearTextPin) {
    store.createKey(TempStore::makeKey("k1", kStorePin));
    store.modifyKey("k1", [](VirtualKey& k) {
        k.resetPin("Other-PIN-42");
        k.resetSoPin("Officer-PIN-7");
    });
    const std::string bytes = temp.fileBytes("k1");
    EXPECT_EQ(bytes.find("Other-PIN-42"), std::string::npos);
    EXPECT_EQ(bytes.find("Officer-PIN-7"), std::string::npos);
    EXPECT_EQ(bytes.find(kStorePin), std::string::npos);
    // nor hex-encoded: "Other-PIN-42" in lower-case hex
    EXPECT_EQ(bytes.find("4f746865722d50494e2d3432"), std::string::npos);
    EXPECT_NE(bytes.find("pbkdf2Sha256"), std::string::npos);
}

TEST_F(KeyStoreTest, KeyFilesFromBeforeTheOfficerReadAsKeysWithoutOne) {
    store.createKey(TempStore::makeKey("k1", kStorePin));
    nlohmann::json file = nlohmann::json::parse(temp.fileBytes("k1"));
    ASSERT_EQ(file.erase("soPin"), 1u);
    temp.writeFileBytes("k1", file.dump());
    VirtualKey key = store.readKey("k1");
    EXPECT_FALSE(key.soPin.has_value());
    EXPECT_EQ(key.verifySoPin(kStorePin).status, PinResult::Status::NotSet);
    EXPECT_EQ(key.verifyPin(kStorePin).status, PinResult::Status::Ok);
}

TEST_F(KeyStoreTest, WrongPinsCountDownToBlockedAndResetRestores) {
    store.createKey(TempStore::makeKey("k1", kStorePin));
    const uint32_t slot = store.plug("k1");
    for (uint8_t left = 5;; --left) {
        const PinResult r = store.verifyPin(slot, "wrong-pin");
        EXPECT_EQ(r.status, PinResult::Status::Wrong);
        EXPECT_EQ(r.remainingTries, left);
        if (left == 0) {
            break;
        }
    }
    // Blocked: even the right PIN is refused and nothing is counted.
    EXPECT_EQ(store.verifyPin(slot, kStorePin).status, PinResult::Status::Blocked);
    EXPECT_EQ(store.readSlot(slot).remainingTries, 0);

    store.modifySlot(slot, [](VirtualKey& k) { k.resetPin("NewPin99"); });
    EXPECT_EQ(store.verifyPin(slot, "NewPin99").status, PinResult::Status::Ok);
    EXPECT_EQ(store.readSlot(slot).remainingTries, 6);
}

TEST_F(KeyStoreTest, RightPinRestoresTriesAfterWrongOnes) {
    store.createKey(TempStore::makeKey("k1", kStorePin));
    const uint32_t slot = store.plug("k1");
    store.verifyPin(slot, "nope-nope");
    store.verifyPin(slot, "nope-nope");
    const PinResult r = store.verifyPin(slot, kStorePin);
    EXPECT_EQ(r.status, PinResult::Status::Ok);
    EXPECT_EQ(r.remainingTries, 6);
}

TEST_F(KeyStoreTest, ChangePinRules) {
    VirtualKey fresh = TempStore::makeKey("k1", kStorePin);
    fresh.userPin.reset();
    fresh.markPinNeverSet();
    fresh.tokenFlags |= VirtualKey::kFlagUserPinToBeChanged;
    store.createKey(fresh);
    const uint32_t slot = store.plug("k1");

    EXPECT_EQ(store.verifyPin(slot, kStorePin).status, PinResult::Status::NotSet);
    EXPECT_THROW(store.changePin(slot, "", "123"), StoreError);  // too short
    EXPECT_TRUE(store.readSlot(slot).pinNeverSet);

    EXPECT_EQ(store.changePin(slot, "", "first-pin").status, PinResult::Status::Ok);
    VirtualKey now = store.readSlot(slot);
    EXPECT_FALSE(now.pinNeverSet);
    EXPECT_EQ(now.tokenFlags & VirtualKey::kFlagUserPinToBeChanged, 0u);

    // Once set, an empty old PIN no longer opens it and costs a try.
    const PinResult refused = store.changePin(slot, "", "second-pin");
    EXPECT_EQ(refused.status, PinResult::Status::Wrong);
    EXPECT_EQ(refused.remainingTries, 5);
    EXPECT_EQ(store.changePin(slot, "first-pin", "second-pin").status, PinResult::Status::Ok);
    EXPECT_EQ(store.verifyPin(slot, "second-pin").status, PinResult::Status::Ok);
}

TEST_F(KeyStoreTest, SlotIdsStartAtOneFillGapsAndStayWhilePlugged) {
    for (const char* name : {"a", "b", "c", "d"}) {
        store.createKey(TempStore::makeKey(name, kStorePin));
    }
    EXPECT_EQ(store.plug("a"), 1u);
    EXPECT_EQ(store.plug("b"), 2u);
    EXPECT_EQ(store.plug("c"), 3u);
    EXPECT_EQ(store.plug("a"), 1u);  // already plugged: same slot

    EXPECT_TRUE(store.pull("b"));
    EXPECT_FALSE(store.pull("b"));
    EXPECT_EQ(store.slotOf("b"), 0u);
    EXPECT_EQ(store.plug("d"), 2u);  // smallest free id
    EXPECT_EQ(store.slotOf("c"), 3u);

    store.deleteKey("a");
    const std::vector<KeyStore::SlotEntry> slots = store.pluggedSlots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].slotId, 2u);
    EXPECT_EQ(slots[0].keyName, "d");
    EXPECT_EQ(slots[1].slotId, 3u);
    EXPECT_THROW(store.readSlot(1), StoreError);
    EXPECT_THROW(store.readSlot(0), StoreError);
}

// Slot files that name a key plugged in a lower slot, or a key without a file, as a crash or
// a hand-made store may leave them: the key is plugged once, the missing one not at all.
TEST_F(KeyStoreTest, ASlotNamingAPluggedOrMissingKeyIsNoSlot) {
    store.createKey(TempStore::makeKey("a", kPin));
    ASSERT_EQ(store.plug("a"), 1u);
    std::ofstream(store.slotsPath() / "4") << "a\n";
    std::ofstream(store.slotsPath() / "5") << "ghost\n";
    const std::vector<KeyStore::SlotEntry> slots = store.pluggedSlots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].slotId, 1u);
    EXPECT_THROW(store.readSlot(5), StoreError);
    // Reading a slot looks at that slot's file only, so the unlisted one reads as its key.
    EXPECT_EQ(store.readSlot(4).name, "a");
    const std::vector<KeyStore::KeyListing> listed = store.listKeys();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].slotId, 1u);
    // Pulling the key empties every slot that named it.
    EXPECT_TRUE(store.pull("a"));
    EXPECT_TRUE(store.pluggedSlots().empty());
    EXPECT_FALSE(std::filesystem::exists(store.slotsPath() / "4"));
}

TEST_F(KeyStoreTest, PlugAndPullTouchOnlySlotFiles) {
    store.createKey(TempStore::makeKey("a", kStorePin));
    const uint32_t slot = store.plug("a");
    EXPECT_TRUE(std::filesystem::exists(store.slotsPath() / std::to_string(slot)));
    store.pull("a");
    EXPECT_TRUE(std::filesystem::is_empty(store.slotsPath()));
}

TEST_F(KeyStoreTest, UnchangedModifyDoesNotRewriteTheFile) {
    store.createKey(TempStore::makeKey("a", kStorePin));
    const uint32_t slot = store.plug("a");
    struct stat before {};
    ASSERT_EQ(::stat(store.keyFile("a").c_str(), &before), 0);
    EXPECT_EQ(store.verifyPin(slot, kStorePin).status, PinResult::Status::Ok);
    store.modifyKey("a", [](VirtualKey&) {});
    struct stat after {};
    ASSERT_EQ(::stat(store.keyFile("a").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite renames a new inode in
}

TEST_F(KeyStoreTest, FailedChangeWritesNothing) {
    store.createKey(TempStore::makeKey("a", kStorePin));
    const std::string before = temp.fileBytes("a");
    EXPECT_THROW(store.modifyKey("a",
                                 [](VirtualKey& k) {
                                     k.label = "changed";
                                     throw std::runtime_error("abort");
                                 }),
                 std::runtime_error);
    EXPECT_THROW(store.modifyKey("a", [](VirtualKey& k) { k.label = std::string(33, 'x'); }),
                 StoreError);
    EXPECT_THROW(store.modifyKey("a", [](VirtualKey& k) { k.name = "b"; }), StoreError);
    EXPECT_EQ(temp.fileBytes("a"), before);
}

struct BadKey {
    const char* what;
    void (*spoil)(VirtualKey&);
};

void PrintTo(const BadKey& bad, std::ostream* out) {
    *out << bad.what;
}

class InvalidKeyTest : public KeyStoreTest, public ::testing::WithParamInterface<BadKey> {};

TEST_P(InvalidKeyTest, IsRefusedAsBadInput) {
    VirtualKey key = TempStore::makeKey("k", kStorePin);
    GetParam().spoil(key);
    try {
        store.createKey(key);
        FAIL() << "accepted " << GetParam().what;
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::BadInput) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(store.keysPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, InvalidKeyTest,
    ::testing::Values(
        BadKey{"label of 33 bytes", [](VirtualKey& k) { k.label = std::string(33, 'a'); }},
        BadKey{"label of 11 CJK characters (33 bytes)",
               [](VirtualKey& k) { k.label = "一二三四五六七八九十一"; }},
        BadKey{"label cut inside a character", [](VirtualKey& k) { k.label = "\xe6\xb5"; }},
        BadKey{"overlong UTF-8", [](VirtualKey& k) { k.label = "\xc0\xaf"; }},
        BadKey{"terminal escape in label", [](VirtualKey& k) { k.label = "\x1b[2J"; }},
        BadKey{"NUL in model", [](VirtualKey& k) { k.model = std::string("a\0b", 3); }},
        BadKey{"serial of 17", [](VirtualKey& k) { k.serial = std::string(17, '1'); }},
        BadKey{"serial with space", [](VirtualKey& k) { k.serial = "A B"; }},
        BadKey{"empty serial", [](VirtualKey& k) { k.serial.clear(); }},
        BadKey{"path in name", [](VirtualKey& k) { k.name = "../evil"; }},
        BadKey{"empty name", [](VirtualKey& k) { k.name.clear(); }},
        BadKey{"tries above maximum", [](VirtualKey& k) { k.remainingTries = 7; }},
        BadKey{"maximum tries 16", [](VirtualKey& k) { k.maxTries = k.remainingTries = 16; }},
        BadKey{"officer tries above maximum", [](VirtualKey& k) { k.soRemainingTries = 7; }},
        BadKey{"free above total", [](VirtualKey& k) { k.freePrivateMemory = 1u << 20; }},
        BadKey{"object id reused", [](VirtualKey& k) {
                   k.createObject({});
                   k.objects.push_back(k.objects.back());
               }}));

struct Damage {
    const char* what;
    std::string (*spoil)(const std::string&);
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.what;
}

class DamagedKeyTest : public KeyStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedKeyTest, AffectsOnlyThatKeyWithAClearMessage) {
    store.createKey(TempStore::makeKey("good", kStorePin));
    store.createKey(TempStore::makeKey("bad", kStorePin));
    store.plug("good");
    const uint32_t badSlot = store.plug("bad");
    temp.writeFileBytes("bad", GetParam().spoil(temp.fileBytes("bad")));

    try {
        store.readSlot(badSlot);
        FAIL() << "read a key with " << GetParam().what;
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Corrupt);
        EXPECT_NE(std::string(e.what()).find("bad.json is damaged"), std::string::npos) << e.what();
    }
    const std::vector<KeyStore::KeyListing> keys = store.listKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].name, "bad");
    EXPECT_FALSE(keys[0].key.has_value());
    EXPECT_NE(keys[0].error.find("damaged"), std::string::npos);
    EXPECT_TRUE(keys[1].key.has_value());
    EXPECT_EQ(store.verifyPin(store.slotOf("good"), kStorePin).status, PinResult::Status::Ok);
    // The damaged key can still be pulled and deleted.
    EXPECT_TRUE(store.pull("bad"));
    store.deleteKey("bad");
}

std::string replaceText(const std::string& in, const std::string& from, const std::string& to) {
    std::string out = in;
    out.replace(out.find(from), from.size(), to);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedKeyTest,
    ::testing::Values(
        Damage{"truncated file", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
        Damage{"empty file", [](const std::string&) { return std::string(); }},
        Damage{"garbage", [](const std::string&) { return std::string("\x01\x02garbage"); }},
        Damage{"tries out of byte range",
               [](const std::string& s) {
                   return replaceText(s, "\"maxTries\": 6", "\"maxTries\": 262");
               }},
        Damage{"negative number",
               [](const std::string& s) {
                   return replaceText(s, "\"dualCertMode\": 0", "\"dualCertMode\": -1");
               }},
        Damage{
            "bad hex",
            [](const std::string& s) { return replaceText(s, "\"salt\": \"", "\"salt\": \"zz"); }},
        Damage{"another key's content", [](const std::string& s) {
                   return replaceText(s, "\"name\": \"bad\"", "\"name\": \"good\"");
               }}));

TEST(KeyStorePathTest, DefaultPathFollowsEnvironment) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("UKEYSIM_HOME", "/tmp/ukeysim-home", 1);
    EXPECT_EQ(KeyStore::defaultPath(), "/tmp/ukeysim-home");
    ::setenv("UKEYSIM_HOME", "", 1);
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(KeyStore::defaultPath(), "/tmp/xdg/ukeysim");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(KeyStore::defaultPath(), "/home/someone/.local/share/ukeysim");
    ::unsetenv("UKEYSIM_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
}

// A key parsed earlier is given again only for the very text it came from: a file rewritten
// to the same length, or damaged, is read as it is now.
TEST(KeyFileMemoTest, GivesTheKeyOfTheTextReadNow) {
    VirtualKey key = TempStore::makeKey("k1", kStorePin);
    key.label = "aa";
    const std::string first = ukeysim::KeyFile::toJson(key);
    key.label = "bb";
    const std::string second = ukeysim::KeyFile::toJson(key);
    ASSERT_EQ(first.size(), second.size());
    const std::string damaged = second.substr(0, second.size() / 2);
    const std::filesystem::path file = "/memo/keys/k1.json";

    const struct {
        std::filesystem::path file;
        const std::string* text;
        const char* label;  // nullptr: the text does not parse
    } reads[] = {
        {file, &first, "aa"},      {file, &first, "aa"},
        {file, &second, "bb"},     {"/other/keys/k1.json", &first, "aa"},
        {file, &damaged, nullptr}, {file, &damaged, nullptr},
        {file, &second, "bb"},     {file, &first, "aa"},
    };
    for (const auto& read : reads) {
        if (read.label == nullptr) {
            EXPECT_THROW(ukeysim::KeyFileMemo::parse(read.file, *read.text, "t"), StoreError);
        } else {
            EXPECT_EQ(ukeysim::KeyFileMemo::parse(read.file, *read.text, "t").label, read.label);
        }
    }
}

}  // namespace
