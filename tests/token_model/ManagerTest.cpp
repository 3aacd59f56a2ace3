// The token manager's loaders against virtual keys of the simulator.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ModelText.h"
#include "SimKeys.h"
#include "sim/store/ContainerLayout.h"
#include "tests/support/StressSize.h"
#include "token/CInsideP11Load.h"
#include "token/CMivraTokenManager.h"
#include "token/CP11Inter.h"

namespace {

// The length comes from m_certLen and not from a terminator, because DER may hold zero bytes
// anywhere. The result compares directly with SimKeys::CertDer().
std::string CertOf(const CMivraCertItem& entry) {
    return std::string(reinterpret_cast<const char*>(entry.m_pCert.get()), entry.m_certLen);
}

// "name/spec" of every entry, valid ones marked with '+'.
std::vector<std::string> EntriesOf(const CMivraTokenItem& item) {
    // Entries keep the order of the item, so a comparison with an expected list also checks the
    // order in which the loader built them. A key pair of spec 2 without a valid certificate in
    // container "half" reads "half/2", and with one "half/2+".
    std::vector<std::string> entries;
    // GetCertItem counts from 1, so the loop runs up to and including GetCertNum(). An item
    // without entries gives an empty vector.
    for (uint32_t i = 1; i <= item.GetCertNum(); ++i) {
        const CMivraCertItem* entry = item.GetCertItem(i);
        entries.push_back(Text(entry->m_strName) + "/" + std::to_string(entry->m_keySpec) +
                          (entry->m_bValid != 0 ? "+" : ""));
    }
    return entries;
}

using Entries = std::vector<std::string>;

// GoogleTest builds a new fixture for each case, so each case starts with a manager of its own.
// The virtual keys live in one store for the whole process and have to be cleared between cases.
class TokenManager : public testing::Test {
protected:
    void SetUp() override { Keys().Reset(); }

    static SimKeys& Keys() { return SimKeys::Instance(); }

    // A plugged key with one complete container and one whose key spec 2 lacks its
    // certificate.
    uint32_t PlugKeyNeedingClear(const std::string& name) {
        // The missing certificate of "half" with spec 2 is what makes the loaders set
        // m_bNeedClear. Returns the slot the store gave the key, which the manager's lookups take.
        Keys().CreateKey(name);
        Keys().AddKeyPair(name, "full", 1, true);
        Keys().AddKeyPair(name, "full", 2, true);
        Keys().AddKeyPair(name, "half", 1, true);
        Keys().AddKeyPair(name, "half", 2, false);
        return Keys().Plug(name);
    }

    uint32_t PlugCompleteKey(const std::string& name) {
        Keys().CreateKey(name);
        Keys().AddKeyPair(name, "only", 1, true);
        return Keys().Plug(name);
    }

    // Declared in the fixture, so it holds no list from an earlier case. Cases that need a
    // starting list load one first.
    CMivraTokenManager m_manager;
};

TEST_F(TokenManager, FullReloadBuildsAnEntryPerPrivateKey) {
    const uint32_t needing = PlugKeyNeedingClear("needing");
    // A certificate without a private key: this loader goes by private keys, so "certonly" must
    // not turn up among the entries below.
    Keys().AddCert("needing", "certonly", 1);
    const uint32_t complete = PlugCompleteKey("complete");

    const auto list = m_manager.LoadTokenList_ZEDA();
    ASSERT_EQ(list->GetCount(), 2u);
    const CMivraTokenItem* item = list->Lookup(needing);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(EntriesOf(*item), (Entries{"full/1+", "full/2+", "half/1+", "half/2"}));
    // Four entries, of which full/1, full/2 and half/1 have their certificate: 3 valid ones. The
    // fourth alone is enough to set m_bNeedClear.
    EXPECT_EQ(item->GetValidCertCount(), 3u);
    EXPECT_TRUE(item->GetTokenInfo()->m_bNeedClear);
    EXPECT_EQ(Text(item->GetTokenInfo()->GetLabel()), "Sim Key");

    const CMivraCertItem* entry = item->GetCertItem(1);
    EXPECT_EQ(CertOf(*entry), Keys().CertDer());
    EXPECT_EQ(entry->m_algorithm, 1u);
    EXPECT_EQ(entry->m_vendorByte, 0x5Au);
    EXPECT_EQ(entry->m_vendorNumber, 1024u);
    EXPECT_EQ(entry->m_pubKeyLen, 128u);
    EXPECT_STREQ(entry->m_szName, "full");
    // Entry 4 is half/2, the pair stored without a certificate. It is listed all the same, with
    // length 0.
    EXPECT_EQ(item->GetCertItem(4)->m_certLen, 0u);

    EXPECT_FALSE(list->Lookup(complete)->GetTokenInfo()->m_bNeedClear);
}

TEST_F(TokenManager, KeyListTracesCarryTheCountOnOneLineWithoutALineEnd) {
    PlugCompleteKey("one");
    struct Case {
        const char* header;
        const char* message;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"[TraceGeneral][Level:3]", "LoadTokenList_ZEDA dwTokenCount 1",
         [this] { m_manager.LoadTokenList_ZEDA(); }},
        {"[TraceDevSock][Level:3]", "LoadTokenList dwTokenCount 1",
         [this] { m_manager.LoadTokenList(); }},
    };
    // Standard output is captured for one loader at a time, so a message cannot be found in the
    // other loader's output.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        c.load();
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t message = out.find(c.message);
        ASSERT_NE(message, std::string::npos) << out;
        // rfind searches backwards from the message, so the header has to stand before it. The
        // search for a line end starts at the message and runs to the end of the output, so line
        // ends ahead of the message do not count.
        EXPECT_NE(out.rfind(c.header, message), std::string::npos) << out;
        // The trace adds no line end, and the call site adds none either.
        EXPECT_EQ(out.find('\n', message), std::string::npos) << out;
    }
}

TEST_F(TokenManager, ListsMoreThanTenKeys) {
    std::vector<uint32_t> slots;
    for (int i = 0; i < 12; ++i) {
        slots.push_back(PlugCompleteKey("key" + std::to_string(i)));
    }
    // The count alone would also be met by a list that holds one key twice. Looking up each of the
    // 12 slots shows that none of them was dropped past the tenth.
    const auto list = m_manager.LoadTokenList_ZEDA();
    EXPECT_EQ(list->GetCount(), 12u);
    for (uint32_t slot : slots) {
        ASSERT_NE(list->Lookup(slot), nullptr);
        EXPECT_EQ(list->Lookup(slot)->GetCertNum(), 1u);
    }
}

TEST_F(TokenManager, FailedSlotQueryEmptiesTheList) {
    PlugCompleteKey("one");
    // The list must hold a key first, or the empty list after the failed query would prove
    // nothing.
    ASSERT_EQ(m_manager.LoadTokenList_ZEDA()->GetCount(), 1u);

    // A store path that names a file: the token service cannot list its slots.
    const std::string blocked = Keys().Folder() + "/not-a-folder";
    std::ofstream(blocked) << "x";
    setenv("UKEYSIM_HOME", blocked.c_str(), 1);
    const auto list = m_manager.LoadTokenList_ZEDA();
    // The path is restored before the first check. The ASSERT further down may leave the case
    // early, and the variable would then still name the blocked path for the cases that follow in
    // this process.
    setenv("UKEYSIM_HOME", Keys().Folder().c_str(), 1);

    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(m_manager.GetTokenList()->GetCount(), 0u);
    // The list says why it is empty, until a reload succeeds.
    ASSERT_EQ(list->GetFaults().size(), 1u);
    // Slot 0 marks a fault of the slot query as a whole, where a key that cannot be read is named
    // by its own slot.
    EXPECT_EQ(list->GetFaults()[0].slotID, 0u);
    EXPECT_NE(list->GetFaults()[0].result, 0u);
    EXPECT_TRUE(m_manager.LoadTokenList_ZEDA()->GetFaults().empty());
}

// A plugged key whose file is damaged is left out of the list, which names its slot and the
// token service's result, on a full reload and on its arrival alike.
TEST_F(TokenManager, AKeyThatCannotBeReadIsLeftOutAndNamed) {
    PlugCompleteKey("good");
    Keys().CreateKey("bad", "Bad", "SN0002");
    // The key is plugged while its file is whole, so that it has a slot. Only then is the file cut
    // down to a lone brace, which cannot be parsed.
    const uint32_t bad = Keys().Plug("bad");
    std::ofstream(Keys().Store().keyFile("bad"), std::ios::trunc) << "{";
    // An ASSERT inside a lambda returns from the lambda only. It keeps the index 0 below from
    // reading an empty list of faults, while the case itself goes on.
    const auto expectNamed = [bad](const CMivraTokenManager::TokenListPtr& list) {
        EXPECT_EQ(list->GetCount(), 1u);
        EXPECT_EQ(list->Lookup(bad), nullptr);
        ASSERT_EQ(list->GetFaults().size(), 1u);
        EXPECT_EQ(list->GetFaults()[0].slotID, bad);
        EXPECT_EQ(list->GetFaults()[0].result, static_cast<uint32_t>(TOKEN_ERR_DEVICE));
    };
    expectNamed(m_manager.LoadTokenList_ZEDA());
    // The arrival meets a slot that the full reload has already named. One fault is still
    // expected, so a repeated failure must not add a second record for the same slot.
    expectNamed(m_manager.AddTokenList_ZEDA(bad));
    // Its copy in a snapshot stays whole while the list changes.
    const auto held = m_manager.GetTokenList();
    // Pulled, it is no longer missing.
    Keys().Pull("bad");
    EXPECT_TRUE(m_manager.RemoveTokenList(bad)->GetFaults().empty());
    // The snapshot taken before the removal still names the slot, so the manager must change a new
    // list and not the one readers hold.
    EXPECT_EQ(held->GetFaults().size(), 1u);
}

TEST_F(TokenManager, AddKeepsAListedKeyAndSlotReloadReplacesIt) {
    const uint32_t slot = PlugCompleteKey("one");
    m_manager.LoadTokenList_ZEDA();
    const auto before = m_manager.LookupTokenItem(slot);
    // Added after the load, so the container shows up only where the key is really read again. It
    // has no certificate, which also turns m_bNeedClear on.
    Keys().AddKeyPair("one", "later", 1, false);

    // Comparing addresses proves that the item was kept and not rebuilt: `before` keeps it alive,
    // so a new item could not have been given the same address.
    EXPECT_EQ(m_manager.AddTokenList_ZEDA(slot)->Lookup(slot), before.get());
    EXPECT_EQ(EntriesOf(*m_manager.LookupTokenItem(slot)), Entries{"only/1+"});

    const auto reloaded = m_manager.LoadTokenListWithSlotID_ZEDA(slot);
    EXPECT_EQ(EntriesOf(*reloaded->Lookup(slot)), (Entries{"only/1+", "later/1"}));
    EXPECT_TRUE(reloaded->Lookup(slot)->GetTokenInfo()->m_bNeedClear);
    // The reader's item stays as it was.
    EXPECT_EQ(EntriesOf(*before), Entries{"only/1+"});
}

// The first load sees no key, so the item found afterwards can only come from the add.
TEST_F(TokenManager, AddListsANewlyPluggedKeyOnly) {
    m_manager.LoadTokenList_ZEDA();
    const uint32_t slot = PlugKeyNeedingClear("late");
    const auto list = m_manager.AddTokenList_ZEDA(slot);
    ASSERT_NE(list->Lookup(slot), nullptr);
    EXPECT_EQ(list->Lookup(slot)->GetCertNum(), 4u);
    EXPECT_TRUE(list->Lookup(slot)->GetTokenInfo()->m_bNeedClear);

    // No key behind the slot: its information cannot be read, nothing is added.
    EXPECT_EQ(m_manager.AddTokenList_ZEDA(slot + 5)->GetCount(), 1u);
    // The slot reload of an absent key must leave the listed key alone too, so the count stays at
    // 1 after both calls.
    EXPECT_EQ(m_manager.LoadTokenListWithSlotID_ZEDA(slot + 5)->GetCount(), 1u);
}

// A full run makes 250 rounds of four loaders, which is 1000 reloads. In a tree whose
// UKEY_STRESS_PERCENT is 10 it makes 250 * 10 / 100 = 25 rounds, or 100 reloads.
TEST_F(TokenManager, ThousandReloadsLeaveTheSessionCountBounded) {
    const std::vector<uint32_t> slots = {PlugCompleteKey("one"), PlugKeyNeedingClear("two")};
    for (int i = 0; i < stressSize(250); ++i) {
        m_manager.LoadTokenList_ZEDA();
        m_manager.LoadTokenList();
        m_manager.LoadTokenListWithSlotID_ZEDA(slots[0]);
        m_manager.LoadTokenListWithSlotID(slots[1]);
    }
    // The sessions are read from the module itself and not through the manager. The reloads above
    // must have bound it, or there is no function list.
    CK_FUNCTION_LIST_PTR functions = s_p11Load.GetFunctionList();
    ASSERT_NE(functions, nullptr);
    CK_ULONG sessions = 0;
    for (const uint32_t slot : slots) {
        CK_TOKEN_INFO info = {};
        ASSERT_EQ(functions->C_GetTokenInfo(slot, &info), CKR_OK);
        sessions += info.ulSessionCount;
    }
    // One kept per key, for the login state, and none left by the reloads.
    EXPECT_LE(sessions, slots.size() + 1);
}

TEST_F(TokenManager, SlotIdZeroChangesNothing) {
    PlugCompleteKey("one");
    const auto list = m_manager.LoadTokenList_ZEDA();
    // The shared pointers are compared, not the contents: slot 0 has to give back the very
    // snapshot that is current, without building an equal copy.
    EXPECT_EQ(m_manager.LoadTokenListWithSlotID_ZEDA(0), list);
    EXPECT_EQ(m_manager.LoadTokenListWithSlotID(0), list);
}

TEST_F(TokenManager, RemoveDropsTheKeyButNotWhatAReaderHolds) {
    const uint32_t slot = PlugCompleteKey("one");
    m_manager.LoadTokenList_ZEDA();
    // The returned pointer shares ownership of the item. That is why its certificate can still be
    // read after the key has left the list.
    const auto held = m_manager.LookupTokenItem(slot);
    ASSERT_NE(held, nullptr);

    EXPECT_EQ(m_manager.RemoveTokenList(slot)->GetCount(), 0u);
    EXPECT_EQ(m_manager.LookupTokenItem(slot), nullptr);
    EXPECT_EQ(CertOf(*held->GetCertItem(1)), Keys().CertDer());
}

TEST_F(TokenManager, LoadTokenInfoRefreshesTheListedKey) {
    const uint32_t slot = PlugKeyNeedingClear("one");
    m_manager.LoadTokenList_ZEDA();
    const auto before = m_manager.LookupTokenItem(slot);
    EXPECT_EQ(m_manager.LoadTokenInfo(nullptr), 0xE011FFFFu);

    Keys().Store().modifyKey("one", [](ukeysim::VirtualKey& key) { key.label = "Renamed"; });
    // The item passed in only tells which key to refresh. The new label appears in a new item of
    // the list, and `before` keeps the old label, so a caller has to look the item up again to see
    // the change.
    EXPECT_EQ(m_manager.LoadTokenInfo(before.get()), 0u);
    const auto after = m_manager.LookupTokenItem(slot);
    EXPECT_EQ(Text(after->GetTokenInfo()->GetLabel()), "Renamed");
    EXPECT_EQ(after->GetTokenInfo()->m_devConfig.dwSize, 396u);
    // Reading the token information anew must not lose the flag, which the loaders derive from the
    // entries.
    EXPECT_TRUE(after->GetTokenInfo()->m_bNeedClear);
    EXPECT_EQ(Text(before->GetTokenInfo()->GetLabel()), "Sim Key");

    Keys().Pull("one");
    EXPECT_NE(m_manager.LoadTokenInfo(after.get()), 0u);
    // A failed refresh leaves the listed item as it was: the label read last is still there
    // although the key is gone.
    EXPECT_EQ(Text(m_manager.LookupTokenItem(slot)->GetTokenInfo()->GetLabel()), "Renamed");
}

// The loaders without the suffix list certificates instead of private keys.
TEST_F(TokenManager, CertificateLoadersBuildShortEntries) {
    Keys().CreateKey("one");
    Keys().AddKeyPair("one", "full", 1, true);
    Keys().AddKeyPair("one", "nocert", 2, false);
    Keys().AddCert("one", "nokeys", 2);
    const uint32_t slot = Keys().Plug("one");

    const auto list = m_manager.LoadTokenList();
    const CMivraTokenItem* item = list->Lookup(slot);
    ASSERT_NE(item, nullptr);
    // "nocert" has a key pair but no certificate, so this loader passes it by. "nokeys" is listed
    // without the valid mark, and with spec 1 although its certificate was stored under spec 2.
    EXPECT_EQ(EntriesOf(*item), (Entries{"full/1+", "nokeys/1"}));
    EXPECT_EQ(item->GetCertItem(1)->m_pPubKey, nullptr);
    EXPECT_EQ(CertOf(*item->GetCertItem(2)), Keys().CertDer());
    EXPECT_TRUE(item->GetTokenInfo()->m_bNeedClear);

    EXPECT_TRUE(
        m_manager.LoadTokenListWithSlotID(slot)->Lookup(slot)->GetTokenInfo()->m_bNeedClear);
    // Removed first, so that the add has to build the item anew.
    m_manager.RemoveTokenList(slot);
    const auto added = m_manager.AddTokenList(slot);
    EXPECT_EQ(added->Lookup(slot)->GetCertNum(), 2u);
    // The same two certificates are listed, yet the add leaves the flag unset, unlike the full
    // load and the slot reload above.
    EXPECT_FALSE(added->Lookup(slot)->GetTokenInfo()->m_bNeedClear);
}

TEST_F(TokenManager, CertificateLoadersKeepLongContainerNames) {
    const std::string name(60, 'L');
    Keys().CreateKey("one");
    Keys().AddKeyPair("one", name, 1, true);
    const uint32_t slot = Keys().Plug("one");
    const auto list = m_manager.LoadTokenList();
    EXPECT_EQ(EntriesOf(*list->Lookup(slot)), Entries{name + "/1+"});
}

// An EC key is SM2 only on SM2's curve: P-256 and P-384 keys of our module are not.
TEST_F(TokenManager, EcKeysAreSm2OnlyOnSm2sCurve) {
    struct Pair {
        const char* container;
        ukeysim::EvpPkeyPtr key;
        uint32_t algorithm;
        uint32_t pubKeyLen;  // the SM2 point without its format byte, the others whole
    };
    // Expected lengths follow from the curve. A P-256 point is 1 + 32 + 32 = 65 bytes and a P-384
    // point 1 + 48 + 48 = 97. SM2 has 32-byte coordinates as well, but drops the format byte: 64.
    Pair pairs[] = {
        {"sm2", ukeysim::CertificateMaker::generateSm2(), CP11Inter::kAlgorithmSM2, 64},
        {"p256", ukeysim::CertificateMaker::generateEc("P-256"), CP11Inter::kAlgorithmEC, 65},
        {"p384", ukeysim::CertificateMaker::generateEc("P-384"), CP11Inter::kAlgorithmEC, 97},
    };
    Keys().CreateKey("ec");
    // SimKeys::AddKeyPair has no parameter for the key itself, so the three pairs go into the
    // virtual key directly, each in a container named after its curve.
    Keys().Store().modifyKey("ec", [&pairs](ukeysim::VirtualKey& key) {
        for (const Pair& pair : pairs) {
            const ukeysim::X509Ptr cert = ukeysim::CertificateMaker::make(
                {.commonName = pair.container, .organization = "Sim"}, pair.key.get(), nullptr,
                nullptr, false, 1, 30);
            ukeysim::ContainerLayout::putKeyPair(key, pair.container, 1, pair.key.get(), 1);
            ukeysim::ContainerLayout::putCertificate(key, pair.container, 1, cert.get());
        }
    });
    const uint32_t slot = Keys().Plug("ec");
    const auto list = m_manager.LoadTokenList_ZEDA();
    const CMivraTokenItem* item = list->Lookup(slot);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetCertNum(), std::size(pairs));
    for (uint32_t i = 1; i <= item->GetCertNum(); ++i) {
        const CMivraCertItem* entry = item->GetCertItem(i);
        // Entries are matched by container name, so the case does not depend on the order in which
        // the module lists them.
        const auto pair = std::find_if(std::begin(pairs), std::end(pairs), [entry](auto& p) {
            return std::string(entry->m_szName) == p.container;
        });
        // Has to stop here on an unknown name, since the checks below would otherwise read past
        // the end of the array.
        ASSERT_NE(pair, std::end(pairs)) << entry->m_szName;
        EXPECT_EQ(entry->m_algorithm, pair->algorithm) << pair->container;
        EXPECT_EQ(entry->m_pubKeyLen, pair->pubKeyLen) << pair->container;
    }
}

}  // namespace
