// Deletions on a virtual key, with the PIN pad stand-in answering for the user.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "SimKeys.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenManager.h"

namespace {

using Entries = std::vector<std::string>;

// Deletes containers, single key pairs and certificates through a listed token item, then checks
// what is left on the virtual key. The fixture resets the shared simulator, puts the PIN for the
// PIN pad into an environment variable and plugs one key. A test adds its key pairs first, takes
// the item from a fresh load, calls a deletion on it and compares the result with a second load,
// so the check sees the key itself and not the item's copy. The environment and the PIN pad
// library path belong to the whole process and are put back after each test.
class Deletion : public testing::Test {
protected:
    void SetUp() override {
        Keys().Reset();
        setenv("UKEY_TEST_PIN", SimKeys::kPin, 1);
        Keys().CreateKey("key");
        m_slot = Keys().Plug("key");
    }
    void TearDown() override {
        unsetenv("UKEY_TEST_PIN");
        // One test points the path at a library that does not exist; without this the tests after
        // it would get no PIN.
        CMivraPinpad::SetLibraryPath(TEST_PINPAD_LIBRARY);
    }

    static SimKeys& Keys() { return SimKeys::Instance(); }

    void AddBothPairs(const std::string& container) {
        Keys().AddKeyPair("key", container, 1, true);
        Keys().AddKeyPair("key", container, 2, true);
    }

    // The key as the manager now lists it, "name/spec" with '+' for valid entries.
    Entries Reloaded() {
        Entries entries;
        // Lookup gives a plain pointer that owns nothing, unlike Item(), so it is used up here
        // before another load can replace the list.
        const auto item = m_manager.LoadTokenListWithSlotID_ZEDA(m_slot)->Lookup(m_slot);
        // Entries are numbered from 1, so the count itself is the last valid index.
        for (uint32_t i = 1; i <= item->GetCertNum(); ++i) {
            const CMivraCertItem* entry = item->GetCertItem(i);
            entries.push_back(std::string(entry->m_szName) + "/" +
                              std::to_string(entry->m_keySpec) + (entry->m_bValid ? "+" : ""));
        }
        return entries;
    }

    CMivraTokenManager::TokenItemPtr Item() {
        // Loads first, so that the item knows the pairs a test has just added.
        m_manager.LoadTokenListWithSlotID_ZEDA(m_slot);
        return m_manager.LookupTokenItem(m_slot);
    }

    CMivraTokenManager m_manager;
    uint32_t m_slot = 0;
};

TEST_F(Deletion, KeySpecZeroRemovesTheWholeContainer) {
    AddBothPairs("gone");
    AddBothPairs("kept");
    EXPECT_EQ(Item()->DeleteCert("gone", m_slot, 0), 0u);
    // The parentheses keep the preprocessor from taking the comma between the braces as one
    // between macro arguments.
    EXPECT_EQ(Reloaded(), (Entries{"kept/1+", "kept/2+"}));
}

TEST_F(Deletion, KeySpecRemovesOneKeyPairWithItsCertificate) {
    AddBothPairs("both");
    EXPECT_EQ(Item()->DeleteCert("both", m_slot, 1), 0u);
    EXPECT_EQ(Reloaded(), Entries{"both/2+"});
}

TEST_F(Deletion, PinPadAnswersStopTheDeletion) {
    AddBothPairs("both");
    const auto item = Item();

    unsetenv("UKEY_TEST_PIN");
    // Three ways to get no usable PIN give three results: none set, a wrong one, and a PIN pad
    // library that cannot be loaded. After all of them both pairs must still be there.
    EXPECT_EQ(item->DeleteCert("both", m_slot, 0), 22u);
    setenv("UKEY_TEST_PIN", "999999", 1);
    EXPECT_EQ(item->DeleteCert("both", m_slot, 0), 0xE0E063C5u);
    CMivraPinpad::SetLibraryPath("/nonexistent/libQ5Pinpad_ZEDA.so");
    EXPECT_EQ(item->DeleteCert("both", m_slot, 0), 0xE011FFFFu);

    EXPECT_EQ(Reloaded(), (Entries{"both/1+", "both/2+"}));
}

// Without public keys nothing asks for the PIN; nothing to delete maps to 18.
TEST_F(Deletion, MissingContainerMapsToNotFoundWithoutPin) {
    unsetenv("UKEY_TEST_PIN");
    // With no PIN set, asking for one would end in 22 as above, so 18 also shows that nobody
    // asked.
    EXPECT_EQ(Item()->DeleteCert("absent", m_slot, 0), 18u);
}

TEST_F(Deletion, PulledKeyFailsBeforeAnyPin) {
    AddBothPairs("both");
    // Taken while the key is plugged, so the deletion starts from an item whose key has since
    // gone.
    const auto item = Item();
    Keys().Pull("key");
    EXPECT_NE(item->DeleteCert("both", m_slot, 0), 0u);
}

TEST_F(Deletion, DualCertificateDeletionKeepsThePrivateKeys) {
    AddBothPairs("first");
    AddBothPairs("second");
    AddBothPairs("third");
    // Each name follows its length byte: 1 + 5 for "first" and 1 + 6 for "second" make 13 bytes,
    // which is the length passed below.
    uint8_t containers[] = {5, 'f', 'i', 'r', 's', 't', 6, 's', 'e', 'c', 'o', 'n', 'd'};
    uint8_t vendorBytes[] = {0x5A, 0x5A, 0};
    // Matched to the containers by position: 2 goes with "first", 0 with "second".
    uint8_t keySpecs[] = {2, 0};
    _CSP_MULTI_CERTS_KEYID request = {};
    request.dwSlotID = m_slot;
    request.pbContainers = containers;
    request.dwContainersLen = sizeof(containers);
    request.pbVendorBytes = vendorBytes;
    request.pbKeySpecs = keySpecs;

    EXPECT_EQ(Item()->DeleteSm2Cert(&request, sizeof(request)), 0u);
    // "first" loses only the certificate of key spec 2 and keeps that private key, so its entry
    // stays without '+'. Key spec 0 removes "second" completely, and "third" was not named.
    EXPECT_EQ(Reloaded(), (Entries{"first/1+", "first/2", "third/1+", "third/2+"}));
}

TEST_F(Deletion, DualCertificateDeletionOfNothingTouchesNoKey) {
    unsetenv("UKEY_TEST_PIN");
    _CSP_MULTI_CERTS_KEYID request = {};
    // No key is in that slot, no PIN is set and the container list is empty; success means none of
    // them was needed.
    request.dwSlotID = m_slot + 40;
    EXPECT_EQ(Item()->DeleteSm2Cert(&request, sizeof(request)), 0u);
}

TEST_F(Deletion, ClearTokenRemovesOneContainerPerCall) {
    Keys().AddKeyPair("key", "complete", 1, true);
    Keys().AddKeyPair("key", "bare1", 1, false);
    Keys().AddKeyPair("key", "bare2", 2, false);
    // The same item serves all three calls, although Reloaded() replaces the manager's list
    // between them.
    const auto item = Item();
    bool bNeedClear = true;

    EXPECT_EQ(item->ClearToken(&bNeedClear), 0u);
    EXPECT_EQ(Reloaded(), (Entries{"complete/1+", "bare2/2"}));
    // The flag tells whether another call is needed: "bare2" is left after the first call, nothing
    // bare after the second.
    EXPECT_TRUE(bNeedClear);

    EXPECT_EQ(item->ClearToken(&bNeedClear), 0u);
    EXPECT_EQ(Reloaded(), Entries{"complete/1+"});
    EXPECT_FALSE(bNeedClear);

    EXPECT_EQ(item->ClearToken(), 0u);
    EXPECT_EQ(Reloaded(), Entries{"complete/1+"});
}

// Two certificates in one container make the certificate names longer than the containers;
// no container with a certificate may go.
TEST_F(Deletion, ClearTokenKeepsContainersWithCertificates) {
    AddBothPairs("twice");
    Keys().AddKeyPair("key", "once", 1, true);
    // Three certificates and three containers, yet "bare" has none: comparing the counts alone
    // would miss it.
    Keys().AddKeyPair("key", "bare", 1, false);
    EXPECT_EQ(Item()->ClearToken(), 0u);
    EXPECT_EQ(Reloaded(), (Entries{"twice/1+", "twice/2+", "once/1+"}));
    // With nothing bare left, a further call must find no container to remove.
    EXPECT_EQ(Item()->ClearToken(), 0u);
    EXPECT_EQ(Reloaded(), (Entries{"twice/1+", "twice/2+", "once/1+"}));
}

}  // namespace
