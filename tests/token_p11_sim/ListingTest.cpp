// Container and certificate listings on a simulated key.
#include <vector>

#include "tests/token_p11_sim/SimSessionTest.h"

namespace {

using ListingTest = SimSessionTest;

// Seven objects give three entries, 3 + 4 + 130 = 137 bytes. The second A repeats a name, the
// 129-byte name is one byte too long, the nameless marker has nothing to list, and D is a data
// object whose value is not a marker's. None of these makes the call fail; they are left out.
TEST_F(ListingTest, EnumNamesListsDistinctReadableNamesInOrder) {
    SimKey::SetObjects({
        SimObjects::NameMarker("A", 1),
        SimObjects::NameMarker("BB", 1),
        SimObjects::NameMarker("A", 2),                    // same name: one entry
        SimObjects::NameMarker(std::string(129, 'x'), 1),  // longer than a name slot
        SimObjects::NamelessMarker(),
        SimObjects::NameMarker(std::string(128, 'y'), 1),
        SimObjects::Data("D", 1, "not a marker"),
    });
    uint8_t names[512];
    uint32_t length = sizeof(names);
    ASSERT_EQ(m_p11.EnumNames(names, &length), 0u);
    EXPECT_EQ(Text(names, length), Entry("A") + Entry("BB") + Entry(std::string(128, 'y')));
}

// Two entries of 2 + 5 and 2 + 6 bytes make 15. The null buffer is a length query that succeeds, a
// capacity of 14 fails but still reports 15, and exactly 15 is enough.
TEST_F(ListingTest, EnumNamesNeverWritesPastTheCallersBuffer) {
    SimKey::SetObjects({SimObjects::NameMarker("first", 1), SimObjects::NameMarker("second", 1)});
    const std::string expected = Entry("first") + Entry("second");
    uint32_t needed = 0;
    ASSERT_EQ(m_p11.EnumNames(nullptr, &needed), 0u);
    ASSERT_EQ(needed, expected.size());

    uint8_t names[64];
    // The filler makes a stray write visible: with a capacity of 14, names[14] is the first byte
    // out of bounds and must keep 0xEE.
    std::fill(std::begin(names), std::end(names), 0xEE);
    uint32_t length = needed - 1;
    EXPECT_EQ(m_p11.EnumNames(names, &length), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(names[needed - 1], 0xEE);

    length = needed;
    ASSERT_EQ(m_p11.EnumNames(names, &length), 0u);
    EXPECT_EQ(Text(names, length), expected);
}

// Sixty distinct markers produce c0 to c49 and a success code, so the surplus is dropped without
// an error. The listing takes 10 * 4 + 40 * 5 = 240 bytes, far below the 5120 offered, which shows
// that the cut comes from the count and not from the buffer.
TEST_F(ListingTest, EnumNamesListsTheFirstFiftyNames) {
    std::vector<ukeysim::AttributeMap> markers;
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "c" + std::to_string(i);
        markers.push_back(SimObjects::NameMarker(name, 1));
        if (i < 50) {
            expected += Entry(name);
        }
    }
    SimKey::SetObjects(markers);
    uint8_t names[5120];
    uint32_t length = sizeof(names);
    ASSERT_EQ(m_p11.EnumNames(names, &length), 0u);
    EXPECT_EQ(Text(names, length), expected);
}

class CertListingTest : public SimSessionTest {
protected:
    // The lengths are capacities on the way in and results on the way out, so both are set afresh
    // before each call. A list still at its full capacity afterwards tells a test that no length
    // was reported.
    uint32_t List() {
        m_nameList = tag_H_DATA{m_names, sizeof(m_names)};
        m_certList = tag_H_DATA{m_certs, sizeof(m_certs)};
        return m_p11.GetMivraCerts(&m_nameList, &m_certList);
    }

    uint8_t m_names[600];
    uint8_t m_certs[6000];
    tag_H_DATA m_nameList{};
    tag_H_DATA m_certList{};
};

// A name list entry is a key spec byte, one length byte and the name, while a certificate entry
// has a two-byte length: 300 becomes 01 2C and 2048 becomes 08 00. The marker and the private key
// of A add nothing, and both lists keep the same order so that entries can be paired by position.
TEST_F(CertListingTest, ListsEveryCertificateWithItsContainer) {
    const std::string der1(300, '\x30');
    const std::string der2(2048, '\x31');  // the largest that fits
    const std::string longName(255, 'n');  // the longest a length byte carries
    SimKey::SetObjects({
        SimObjects::NameMarker("A", 1),
        SimObjects::Certificate("A", 1, der1),
        SimObjects::PrivateKey("A", 1, CKK_RSA, "m", 0, 0),
        SimObjects::Certificate(longName, 2, der2),
    });
    ASSERT_EQ(List(), 0u);
    // The literal is split before A because A is a hex digit and would otherwise be read as part
    // of the \x01 escape.
    EXPECT_EQ(Text(m_names, m_nameList.dwDataLen),
              std::string("\x01\x01", 2) + "A" + std::string("\x02\xFF", 2) + longName);
    EXPECT_EQ(Text(m_certs, m_certList.dwDataLen), Entry(der1) + Entry(der2));
}

// A valid certificate comes first in both cases, so an entry that could be listed is already there
// when the bad one is met. The lengths stay at 600 and 6000: unlike a list that is merely too
// short, no buffer size would help here, and none is reported.
TEST_F(CertListingTest, FailsAsAWholeOnAnOversizedCertificateOrName) {
    const struct {
        const char* what;
        ukeysim::AttributeMap cert;
    } cases[] = {
        {"certificate of 2049 bytes", SimObjects::Certificate("B", 1, std::string(2049, 'c'))},
        {"name of 256 bytes", SimObjects::Certificate(std::string(256, 'n'), 1, "der")},
    };
    for (const auto& c : cases) {
        SimKey::SetObjects({SimObjects::Certificate("A", 1, "der"), c.cert});
        EXPECT_EQ(List(), CKR_BUFFER_TOO_SMALL) << c.what;
        EXPECT_EQ(m_nameList.dwDataLen, sizeof(m_names)) << c.what;
        EXPECT_EQ(m_certList.dwDataLen, sizeof(m_certs)) << c.what;
    }
}

// The name entry needs 1 + 1 + 1 = 3 bytes and has 2; the certificate needs 2 + 100 = 102 and has
// 200. One short list fails the call, yet both lengths are reported.
TEST_F(CertListingTest, ListsThatDoNotFitReportTheirLength) {
    SimKey::SetObjects({SimObjects::Certificate("A", 1, std::string(100, 'c'))});
    uint8_t names[2];
    uint8_t certs[200];
    tag_H_DATA nameList{names, sizeof(names)};
    tag_H_DATA certList{certs, sizeof(certs)};
    EXPECT_EQ(m_p11.GetMivraCerts(&nameList, &certList), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(nameList.dwDataLen, 3u);
    EXPECT_EQ(certList.dwDataLen, 102u);
    // Lists not asked for are skipped; a list without bytes is a length query.
    tag_H_DATA query{nullptr, 0};
    EXPECT_EQ(m_p11.GetMivraCerts(nullptr, &query), 0u);
    EXPECT_EQ(query.dwDataLen, 102u);
}

// The module's error code comes back unchanged instead of a shortened list with a success code.
// The fixture's TearDown disarms the fault, so it does not reach the next test.
TEST_F(CertListingTest, AttributeReadFailureEndsTheListing) {
    SimKey::SetObjects(
        {SimObjects::Certificate("A", 1, "d1"), SimObjects::Certificate("B", 1, "d2")});
    P11Fault_Arm(P11_FAULT_GET_ATTRIBUTE_VALUE, 2, CKR_DEVICE_ERROR);
    EXPECT_EQ(List(), CKR_DEVICE_ERROR);
    EXPECT_EQ(m_nameList.dwDataLen, sizeof(m_names));
}

}  // namespace
