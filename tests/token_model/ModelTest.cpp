// The key model on its own: token information texts, entries, items and the list.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ModelText.h"
#include "token/CMivraListReader.h"
#include "token/CMivraTokenList.h"

namespace {

// The record starts zeroed, so a text shorter than its field is followed by zero bytes. A longer
// one is cut at the field's size and then has no terminator at all, so whatever reads the field
// has to stop at its end by itself.
_S_DEV_CONFIG RecordWith(const char* label, const char* serial) {
    _S_DEV_CONFIG record = {};
    auto& info = record.appInfoRW.p11Info;
    std::memcpy(info.label, label, std::min(std::strlen(label), sizeof(info.label)));
    std::memcpy(info.serialNumber, serial,
                std::min(std::strlen(serial), sizeof(info.serialNumber)));
    return record;
}

struct TrimCase {
    const char* field;
    const char* expected;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as TrimCase. Without it a failing case would be shown as raw bytes. The quotes make
// trailing blanks visible.
void PrintTo(const TrimCase& trim, std::ostream* os) {
    *os << '"' << trim.field << '"';
}

class TokenInfoText : public testing::TestWithParam<TrimCase> {};

TEST_P(TokenInfoText, LabelAndSerialLoseTrailingWhiteSpace) {
    // The serial number field holds 16 bytes, so the input and the expected text are both cut to
    // that length. The cases below are 16 characters at most, so the cut only matters once a
    // longer label is added.
    const std::string serial = std::string(GetParam().field).substr(0, 16);
    const CMivraTokenInfo info(RecordWith(GetParam().field, serial.c_str()));
    EXPECT_EQ(Text(info.GetLabel()), GetParam().expected);
    EXPECT_EQ(Text(info.GetSerialNum()), std::string(GetParam().expected).substr(0, 16));
}

// Only white space at the end goes: "  inner  space  " keeps its two leading blanks and the double
// blank inside. A field of nothing but blanks and an empty field both give an empty text.
INSTANTIATE_TEST_SUITE_P(Fields, TokenInfoText,
                         testing::Values(TrimCase{"My Key          ", "My Key"},
                                         TrimCase{"            ", ""},
                                         TrimCase{"A\t\r\n\v\f ", "A"},
                                         TrimCase{"  inner  space  ", "  inner  space"},
                                         TrimCase{"", ""}));

// The label and the serial number are filled to their last byte, and the fields that follow them
// in the record get other letters. A read that runs on would therefore show up as an 'M' after the
// 32 'L's or an 'F' after the 16 'S's.
TEST(TokenInfo, FullFieldsWithoutTerminatorStayInsideTheirField) {
    _S_DEV_CONFIG record = {};
    std::memset(record.appInfoRW.p11Info.label, 'L', 32);
    std::memset(record.appInfoRW.p11Info.manufacturerID, 'M', 32);
    std::memset(record.appInfoRW.p11Info.serialNumber, 'S', 16);
    std::memset(&record.appInfoRW.p11Info.flags, 'F', 4);
    const CMivraTokenInfo info(record);
    EXPECT_EQ(Text(info.GetLabel()), std::string(32, 'L'));
    EXPECT_EQ(Text(info.GetSerialNum()), std::string(16, 'S'));
}

// The tests compare these bytes and pass their lengths, 5 here and 3 for kPubKey, as plain
// numbers. Changing the size of either vector means changing those numbers too.
const std::vector<uint8_t> kCert = {0x30, 0x03, 0x02, 0x01, 0x07};
const std::vector<uint8_t> kPubKey = {0x04, 0xAA, 0xBB};

TEST(CertItem, ShortFormCopiesCertificateAndHasNoPublicKey) {
    const CMivraCertItem item("ctr", 1, kCert.data(), 5, 1);
    EXPECT_EQ(Text(item.m_strName), "ctr");
    EXPECT_STREQ(item.m_szName, "ctr");
    EXPECT_EQ(item.m_certLen, 5u);
    ASSERT_NE(item.m_pCert, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(item.m_pCert.get(), item.m_pCert.get() + 5), kCert);
    // Equal contents at a different address show that the item made its own copy and doesn't point
    // into the caller's buffer.
    EXPECT_NE(item.m_pCert.get(), kCert.data());
    EXPECT_EQ(item.m_pPubKey, nullptr);
    EXPECT_EQ(item.m_bValid, 1);
    EXPECT_EQ(item.m_algorithm, 0u);
}

// The caller claims a length of 5 and validity 1 but passes no bytes. The missing pointer has to
// win over both, or a reader trusting m_certLen would follow a null m_pCert.
TEST(CertItem, WithoutCertificateBytesIsNeverValid) {
    const CMivraCertItem item("ctr", 1, nullptr, 5, 1);
    EXPECT_EQ(item.m_bValid, 0);
    EXPECT_EQ(item.m_certLen, 0u);
    EXPECT_EQ(item.m_pCert, nullptr);
}

TEST(CertItem, FullFormKeepsPublicKeyAndPrivateKeyAttributes) {
    // The three numbers after the public key and its length arrive as m_vendorByte, m_algorithm
    // and m_vendorNumber. They differ from each other, so a mix-up in the order of the arguments
    // would be noticed.
    const CMivraCertItem item("ctr", 2, kCert.data(), 5, kPubKey.data(), 3, 0x5A, 2, 256, 1);
    EXPECT_EQ(item.m_keySpec, 2u);
    EXPECT_EQ(item.m_pubKeyLen, 3u);
    EXPECT_EQ(std::vector<uint8_t>(item.m_pPubKey.get(), item.m_pPubKey.get() + 3), kPubKey);
    EXPECT_EQ(item.m_vendorByte, 0x5Au);
    EXPECT_EQ(item.m_algorithm, 2u);
    EXPECT_EQ(item.m_vendorNumber, 256u);
}

// A length that does not fit 16 bits must not leave a short copy behind a longer length.
TEST(CertItem, CertificateLongerThanSixteenBitsIsNotKept) {
    // This is 65541 bytes. Cut to 16 bits the length would be 5, which looks like a believable
    // short certificate, so the item must drop the certificate and report a length of 0.
    const std::vector<uint8_t> huge(0x10000 + 5, 0x30);
    const CMivraCertItem item("ctr", 1, huge.data(), static_cast<uint32_t>(huge.size()), 1);
    EXPECT_EQ(item.m_certLen, 0u);
    EXPECT_EQ(item.m_pCert, nullptr);

    // 65535 is the largest length that fits 16 bits and must still be kept. Reading index 0xFFFE
    // checks the last byte of the copy.
    const std::vector<uint8_t> largest(0xFFFF, 0x30);
    const CMivraCertItem kept("ctr", 1, largest.data(), 0xFFFF, 1);
    EXPECT_EQ(kept.m_certLen, 0xFFFFu);
    EXPECT_EQ(kept.m_pCert[0xFFFE], 0x30);
}

// m_strName keeps all 300 characters, while m_szName ends after 255 plus its terminator. Code that
// compares names through m_szName can't tell apart two names that differ only beyond that point.
TEST(CertItem, LongNameIsCutOnlyInTheCString) {
    const std::string name(300, 'n');
    const CMivraCertItem item(WEX::CStringA(name.c_str()), 1, nullptr, 0, 0);
    EXPECT_EQ(item.m_strName.GetLength(), 300);
    EXPECT_EQ(std::strlen(item.m_szName), 255u);
}

TEST(CertItem, CopyOwnsItsBytesAndName) {
    // The original lives on the heap so that it can be destroyed before the copy is read. A buffer
    // shared by the two would then be a use after free, which AddressSanitizer reports.
    auto original =
        std::make_unique<CMivraCertItem>("ctr", 2, kCert.data(), 5, kPubKey.data(), 3, 7, 1, 9, 1);
    const CMivraCertItem copy(*original);
    EXPECT_NE(copy.m_pCert.get(), original->m_pCert.get());
    // The names must not share one character buffer either, even though their texts are equal.
    EXPECT_NE(copy.m_strName.GetString(), original->m_strName.GetString());
    original.reset();
    EXPECT_EQ(Text(copy.m_strName), "ctr");
    EXPECT_EQ(std::vector<uint8_t>(copy.m_pCert.get(), copy.m_pCert.get() + 5), kCert);
    EXPECT_EQ(copy.m_pubKeyLen, 3u);
    EXPECT_EQ(copy.m_vendorNumber, 9u);
}

// Entry numbers run from 1 to GetCertNum(), and both 0 and 4 give null here. The name "a" is added
// twice with different key specs and makes two entries. The second has no certificate and isn't
// valid, so 2 of the 3 count as valid.
TEST(TokenItem, EntriesAreNumberedFromOneAndCounted) {
    CMivraTokenItem item(4, _S_DEV_CONFIG{});
    const CMivraCertItem* first = item.AddCertItem("a", 1, kCert.data(), 5, 1);
    item.AddCertItem("a", 2, nullptr, 0, kPubKey.data(), 3, 0, 1, 0, 0);
    item.AddCertItem("b", 1, kCert.data(), 5, kPubKey.data(), 3, 0, 1, 0, 1);
    EXPECT_EQ(item.GetCertNum(), 3u);
    EXPECT_EQ(item.GetCertItem(1), first);
    EXPECT_EQ(item.GetCertItem(0), nullptr);
    EXPECT_EQ(item.GetCertItem(4), nullptr);
    EXPECT_EQ(item.GetValidCertCount(), 2u);
    item.CheckTokenNeedClear();
    EXPECT_TRUE(item.GetTokenInfo()->m_bNeedClear);
}

TEST(TokenItem, WithoutEntriesNeedsNoClearing) {
    CMivraTokenItem item(4, _S_DEV_CONFIG{});
    // The flag is set beforehand to show that CheckTokenNeedClear() writes false for an empty item
    // and doesn't merely leave the flag alone.
    item.GetTokenInfo()->m_bNeedClear = true;
    EXPECT_EQ(item.GetValidCertCount(), 0u);
    item.CheckTokenNeedClear();
    EXPECT_FALSE(item.GetTokenInfo()->m_bNeedClear);
}

// The copy has to carry the slot, the entries, the token information and the m_bNeedClear flag,
// and must stay readable once the original is gone.
TEST(TokenItem, CopyIsDeep) {
    auto original = std::make_unique<CMivraTokenItem>(9, RecordWith("Lbl", "SN"));
    original->AddCertItem("a", 1, kCert.data(), 5, 1);
    original->GetTokenInfo()->m_bNeedClear = true;
    const CMivraTokenItem copy(*original);
    EXPECT_NE(copy.GetCertItem(1), original->GetCertItem(1));
    original.reset();
    EXPECT_EQ(copy.GetSlotID(), 9u);
    EXPECT_EQ(copy.GetCertNum(), 1u);
    EXPECT_EQ(copy.GetCertItem(1)->m_certLen, 5u);
    EXPECT_TRUE(copy.GetTokenInfo()->m_bNeedClear);
    EXPECT_EQ(Text(copy.GetTokenInfo()->GetLabel()), "Lbl");
}

// The position of this walk is held by the list itself, as Next() takes no argument. That is why
// the list isn't const, and why a second First() inside the loop would disturb the walk.
std::vector<uint32_t> SlotsByCursor(CMivraTokenList& list) {
    std::vector<uint32_t> slots;
    for (CMivraTokenItem* item = list.First(); item != nullptr; item = list.Next()) {
        slots.push_back(item->GetSlotID());
    }
    return slots;
}

// Here the position is in the iterator, so a const list will do. Comparing the result with
// SlotsByCursor() shows that both ways of walking agree.
std::vector<uint32_t> SlotsByIterator(const CMivraTokenList& list) {
    std::vector<uint32_t> slots;
    for (const CMivraTokenItem& item : list) {
        slots.push_back(item.GetSlotID());
    }
    return slots;
}

class TokenList : public testing::Test {
protected:
    // The order of the slots matters, because it decides the order of items that share a bin.
    void AddSlots(std::initializer_list<uint32_t> slots) {
        for (uint32_t slot : slots) {
            m_list.Add(slot, slot, nullptr);
        }
    }
    CMivraTokenList m_list;
};

TEST_F(TokenList, IteratesInBinOrderWithLaterCollisionsFirst) {
    AddSlots({3, 1, 18, 2});
    // A slot's bin is its number modulo 17. Slots 18 and 1 both fall into bin 1, and 18 was added
    // later, so it comes first; bins 2 and 3 follow.
    const std::vector<uint32_t> expected = {1 + 17, 1, 2, 3};
    EXPECT_EQ(SlotsByCursor(m_list), expected);
    EXPECT_EQ(SlotsByIterator(m_list), expected);
}

TEST_F(TokenList, AddReplacesTheItemOfItsSlot) {
    AddSlots({1, 2});
    // The old item gets an entry first, so that the count of 0 below proves a fresh item took its
    // place and the old one wasn't updated. The list still holds two items.
    m_list.Lookup(2)->AddCertItem("a", 1, kCert.data(), 5, 1);
    _S_DEV_CONFIG record = RecordWith("new", "SN");
    CMivraTokenItem* replacement = m_list.Add(2, 2, &record);
    EXPECT_EQ(m_list.Lookup(2), replacement);
    EXPECT_EQ(replacement->GetCertNum(), 0u);
    EXPECT_FALSE(replacement->GetTokenInfo()->m_bNeedClear);
    EXPECT_EQ(Text(replacement->GetTokenInfo()->GetLabel()), "new");
    EXPECT_EQ(m_list.GetCount(), 2u);
}

TEST_F(TokenList, RemoveOfUnknownSlotChangesNothing) {
    AddSlots({1, 2});
    m_list.Remove(7);
    EXPECT_EQ(SlotsByIterator(m_list), (std::vector<uint32_t>{1, 2}));
    m_list.Remove(1);
    EXPECT_EQ(m_list.Lookup(1), nullptr);
    EXPECT_EQ(SlotsByIterator(m_list), (std::vector<uint32_t>{2}));
}

// An untouched list and one emptied by RemoveAll() must behave alike: lookups and the cursor give
// null.
TEST_F(TokenList, LookupOfEmptyListFindsNothing) {
    EXPECT_EQ(m_list.Lookup(1), nullptr);
    EXPECT_EQ(m_list.First(), nullptr);
    EXPECT_EQ(m_list.begin(), m_list.end());
    AddSlots({1});
    m_list.RemoveAll();
    EXPECT_EQ(m_list.Lookup(1), nullptr);
    EXPECT_EQ(m_list.First(), nullptr);
}

TEST_F(TokenList, CopyKeepsOrderAndOwnsItsItems) {
    // Slots 5, 22 and 39 share bin 5, and 4 and 21 share bin 4, so the walk gives 21, 4, 39, 22,
    // 5. Adding the items to a copy in that order would reverse each bin, so copying has to take
    // care to keep it.
    AddSlots({5, 22, 39, 4, 21});
    m_list.Lookup(22)->AddCertItem("a", 1, kCert.data(), 5, 1);
    const CMivraTokenList copy(m_list);
    EXPECT_EQ(SlotsByIterator(copy), SlotsByIterator(m_list));
    EXPECT_NE(copy.Lookup(22), m_list.Lookup(22));
    m_list.RemoveAll();
    EXPECT_EQ(copy.Lookup(22)->GetCertItem(1)->m_certLen, 5u);
}

// Moving one iterator must leave the other where it was, which the list's own cursor can't offer.
TEST_F(TokenList, IteratorsOfOneListAreIndependent) {
    AddSlots({1, 2, 3});
    const CMivraTokenList& list = m_list;
    auto outer = list.begin();
    auto inner = list.begin();
    ++inner;
    ++inner;
    EXPECT_EQ(outer->GetSlotID(), 1u);
    EXPECT_EQ(inner->GetSlotID(), 3u);
}

TEST(ListReader, StopsAtATruncatedEntry) {
    // Each name follows a two-byte length, high byte first. "ab" is complete, but the second entry
    // announces 5 bytes and only one is left.
    const std::vector<uint8_t> names = {0, 2, 'a', 'b', 0, 5, 'c'};
    CMivraListReader reader(names);
    std::span<const uint8_t> name;
    ASSERT_TRUE(reader.NextLengthPrefixed(&name));
    EXPECT_EQ(std::string(name.begin(), name.end()), "ab");
    EXPECT_FALSE(reader.NextLengthPrefixed(&name));
    // Asking again after the failure must fail too, and not resume in the middle of the broken
    // entry.
    EXPECT_FALSE(reader.NextLengthPrefixed(&name));

    // These entries hold a key spec byte, a one-byte length and the name. The first reads as key
    // spec 2 and "x"; the second announces 9 bytes and has one.
    const std::vector<uint8_t> certNames = {2, 1, 'x', 1, 9, 'y'};
    CMivraListReader certReader(certNames);
    uint8_t keySpec = 0;
    ASSERT_TRUE(certReader.NextCertName(&keySpec, &name));
    EXPECT_EQ(keySpec, 2);
    EXPECT_EQ(std::string(name.begin(), name.end()), "x");
    EXPECT_FALSE(certReader.NextCertName(&keySpec, &name));
}

struct CodeCase {
    uint32_t in;
    uint32_t out;
};

void PrintTo(const CodeCase& code, std::ostream* os) {
    *os << std::hex << "0x" << code.in << " -> 0x" << code.out;
}

class DeleteResultMapping : public testing::TestWithParam<CodeCase> {};

TEST_P(DeleteResultMapping, MapsModuleResult) {
    EXPECT_EQ(CMivraTokenItem::MapDeleteResult(GetParam().in), GetParam().out);
}

// The last three inputs have no result of their own and fall back to 1, so an unknown module
// result never passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Table, DeleteResultMapping,
                         testing::Values(CodeCase{0x00, 0}, CodeCase{0x20, 18}, CodeCase{0x30, 16},
                                         CodeCase{0x32, 15}, CodeCase{0x50, 9}, CodeCase{0xA0, 7},
                                         CodeCase{0xA4, 8}, CodeCase{0xC0, 17},
                                         CodeCase{0xE2, 0xE011F003}, CodeCase{0x05, 1},
                                         CodeCase{0x101, 1}, CodeCase{0xE0E063C3, 1}));

class PinpadResultMapping : public testing::TestWithParam<CodeCase> {};

TEST_P(PinpadResultMapping, MapsPadResult) {
    EXPECT_EQ(CMivraTokenItem::MapPinpadResult(GetParam().in), GetParam().out);
}

// Unlike the delete mapping, this one hands unknown codes back as they are. Only the first three
// inputs are translated; 0xFFFFFF9C is -100 when read as a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(Table, PinpadResultMapping,
                         testing::Values(CodeCase{0x8010002E, 15}, CodeCase{0xE011000F, 16},
                                         CodeCase{0xFFFFFF9C, 22}, CodeCase{0, 0},
                                         CodeCase{0xE0E063C2, 0xE0E063C2},
                                         CodeCase{0xE0E06983, 0xE0E06983},
                                         CodeCase{0xE011FFFF, 0xE011FFFF}));

}  // namespace
