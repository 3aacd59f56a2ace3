/*
 * Builds test certificates, encodes them as DER and checks what CertSummary::fromDer makes of the
 * bytes. A readable certificate must yield the names, the two dates as text and a validity that
 * depends on the moment asked about. Unreadable bytes must yield an undecoded summary whose
 * validity is Unknown.
 */
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <ctime>
#include <vector>

#include "ScopedTimeZone.h"
#include "TestCertificate.h"
#include "cert/CertSummary.h"

namespace {

class CertSummaryTest : public ::testing::Test {
protected:
    // Pinned because the expected dates are written in UTC, while the date texts follow the local
    // zone.
    ScopedTimeZone m_zone{"UTC0"};
};

// 2030-01-01 00:00:00 UTC, inside the test certificate's validity.
constexpr std::time_t kInside = 1893456000;

TEST_F(CertSummaryTest, HoldsWhatTheTableShowsAndTheValidityDates) {
    TestCertificate cert;
    cert.subject(NID_commonName, V_ASN1_UTF8STRING, "测试用户")
        .issuer(NID_commonName, V_ASN1_PRINTABLESTRING, "Sim Root CA");
    const std::vector<unsigned char> der = cert.der();
    const CertSummary summary = CertSummary::fromDer(der.data(), der.size());
    ASSERT_TRUE(summary.isDecoded());
    EXPECT_EQ(summary.subject(), QString::fromUtf8("测试用户"));
    EXPECT_EQ(summary.issuer(), QStringLiteral("Sim Root CA"));
    EXPECT_EQ(summary.startTime(), QStringLiteral("2024-05-01 00:00:00"));
    EXPECT_EQ(summary.endTime(), QStringLiteral("2034-05-01 00:00:00"));
    // More than four years remain at this moment, far outside the 30-day warning period.
    EXPECT_EQ(summary.validity(kInside, 30).status(), CertValidity::Status::Valid);
    // Within 30 days of the end.
    EXPECT_EQ(summary.validity(2030054400 - 86400, 30).status(), CertValidity::Status::Expiring);
}

TEST_F(CertSummaryTest, BytesThatAreNoCertificateGiveNothingToShow) {
    TestCertificate cert;
    std::vector<unsigned char> truncated = cert.der();
    truncated.resize(truncated.size() / 2);
    // 0x30 opens a DER SEQUENCE and, as a length, promises 48 bytes; the nested one promises 48
    // again with only 46 left.
    const std::vector<unsigned char> garbage(64, 0x30);
    for (const std::vector<unsigned char>& bytes : {truncated, garbage}) {
        const CertSummary summary = CertSummary::fromDer(bytes.data(), bytes.size());
        EXPECT_FALSE(summary.isDecoded());
        EXPECT_TRUE(summary.subject().isNull());
        EXPECT_EQ(summary.validity(kInside, 30).status(), CertValidity::Status::Unknown);
    }
    // No bytes and a default-constructed summary end in the same undecoded state.
    EXPECT_FALSE(CertSummary::fromDer(nullptr, 0).isDecoded());
    EXPECT_EQ(CertSummary().validity(kInside, 30).status(), CertValidity::Status::Unknown);
}

}  // namespace
