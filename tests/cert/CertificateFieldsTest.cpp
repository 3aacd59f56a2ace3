/*
 * Checks the texts read from a certificate: distinguished names, common names and validity dates.
 * TestCertificate builds each input; some go through DER and decode() first, while others are read
 * straight from the builder. The results come from CertDisplayFields and iOSCertificationUtils,
 * whose answers for null input differ and are pinned here. Date tests fix the time zone first,
 * because the texts are in local time.
 */
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <string>
#include <vector>

#include "CertTexts.h"
#include "ScopedTimeZone.h"
#include "TestCertificate.h"
#include "cert/CertDisplayFields.h"
#include "cert/iOSCertificationUtils.h"

namespace {

constexpr int PS = V_ASN1_PRINTABLESTRING;

// One attribute of a subject. The value is kept as raw bytes because a BMPString holds zero bytes
// and T61String text is not UTF-8. With joinPrevious the attribute shares the relative
// distinguished name of the entry before it.
struct Entry {
    int nid;
    int type;
    std::string bytes;
    bool joinPrevious = false;
};

struct DnCase {
    const char* name;
    std::vector<Entry> entries;
    const char* dn;
};

class CertificateFieldsTest : public ::testing::Test {
protected:
    // Lets the date tests write their expected texts in UTC.
    ScopedTimeZone m_zone{"UTC0"};
};

// Each subject goes through DER and back, so entries are read as a key would hand them over.
TEST_F(CertificateFieldsTest, DistinguishedNameFollowsStoredOrderAndPrefixes) {
    // Entries keep their stored order and are joined by commas. State is shown as S and title as
    // T, while an email address or serial number appears as the bare value. A comma inside a value
    // is not escaped, as in "Card, Retail", so the text cannot be split back into entries.
    // T61String bytes are read as Latin-1, which turns 0xE9 into é. Attributes sharing one
    // relative name are also joined by a comma.
    const DnCase cases[] = {
        {"C O OU CN",
         {{NID_countryName, PS, "CN"},
          {NID_organizationName, UTF8, "中国测试银行"},
          {NID_organizationalUnitName, PS, "Card, Retail"},
          {NID_commonName, UTF8, "张三"}},
         "C=CN,O=中国测试银行,OU=Card, Retail,CN=张三"},
        {"every prefix",
         {{NID_countryName, PS, "CN"},
          {NID_stateOrProvinceName, UTF8, "Beijing"},
          {NID_localityName, UTF8, "Haidian"},
          {NID_organizationName, PS, "Bank"},
          {NID_organizationalUnitName, PS, "Card"},
          {NID_title, UTF8, "经理"},
          {NID_commonName, PS, "Li"}},
         "C=CN,S=Beijing,L=Haidian,O=Bank,OU=Card,T=经理,CN=Li"},
        {"attributes outside the table",
         {{NID_commonName, UTF8, "Li"},
          {NID_pkcs9_emailAddress, UTF8, "li@example.com"},
          {NID_serialNumber, PS, "110101"}},
         "CN=Li,li@example.com,110101"},
        {"IA5String and T61String values",
         {{NID_pkcs9_emailAddress, V_ASN1_IA5STRING, "li@example.com"},
          {NID_organizationName, V_ASN1_T61STRING, "Caf\xe9"},
          {NID_commonName, PS, "Li"}},
         "li@example.com,O=Café,CN=Li"},
        {"BMPString",
         {{NID_organizationName, BMP, bmp(u"测试银行")}, {NID_commonName, BMP, bmp(u"张三")}},
         "O=测试银行,CN=张三"},
        {"multi-valued RDN",
         {{NID_countryName, PS, "CN"},
          {NID_organizationName, PS, "Bank"},
          {NID_organizationalUnitName, PS, "Card", true},
          {NID_commonName, PS, "Li"}},
         "C=CN,O=Bank,OU=Card,CN=Li"},
        {"empty subject", {}, ""},
    };
    for (const DnCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestCertificate builder;
        for (const Entry& e : c.entries) {
            builder.subject(e.nid, e.type, e.bytes, e.joinPrevious);
        }
        const X509Ptr cert = decode(builder.der());
        ASSERT_TRUE(cert);
        // The empty subject must give an empty text and not nullopt, so a name without entries is
        // not a refusal.
        EXPECT_EQ(certDN(cert.get()), QString::fromUtf8(c.dn));
    }
}

// With two common names the first stored one wins, both in the properties and in getCN. The
// organization is stored earlier but is not used in its place.
TEST_F(CertificateFieldsTest, CommonNamesAreTheFirstCommonNameEntries) {
    TestCertificate builder;
    builder.subject(NID_organizationName, PS, "Bank")
        .subject(NID_commonName, UTF8, "first")
        .subject(NID_commonName, UTF8, "second")
        .issuer(NID_commonName, BMP, bmp(u"根证书"));
    const X509Ptr cert = decode(builder.der());
    ASSERT_TRUE(cert);
    QVariantMap properties;
    EXPECT_EQ(iOSCertificationUtils::parseX509Cert(cert.get(), properties), 0);
    EXPECT_EQ(properties.value(iOSCertificationUtils::kCertAttrSubject), QStringLiteral("first"));
    EXPECT_EQ(properties.value(iOSCertificationUtils::kCertAttrIssuer), QStringLiteral("根证书"));
    EXPECT_EQ(CertDisplayFields::getCN(cert.get()), QStringLiteral("first"));
}

// An empty text means the certificate was read but has no common name. A null text is what a null
// certificate gives, so the two cases can be told apart.
TEST_F(CertificateFieldsTest, MissingCommonNameIsTheEmptyTextNotNull) {
    TestCertificate builder;
    builder.subject(NID_organizationName, PS, "Bank");
    for (const QString& text :
         {CertDisplayFields::getSubject(builder.get()), CertDisplayFields::getIssuer(builder.get()),
          CertDisplayFields::getCN(builder.get())}) {
        EXPECT_FALSE(text.isNull());
        EXPECT_TRUE(text.isEmpty());
    }
}

// The two dates as ASN.1 type and text, followed by the texts they should be shown as.
struct DateFieldCase {
    int beforeType;
    const char* before;
    int afterType;
    const char* after;
    const char* beforeText;
    const char* afterText;
};

TEST_F(CertificateFieldsTest, ValidityTexts) {
    // UTCTime has a two-digit year: 50 to 99 mean 19xx and 00 to 49 mean 20xx. So "50" reads as
    // 1950 and "49" as 2049, and dates from 2050 on need GeneralizedTime.
    const DateFieldCase cases[] = {
        {V_ASN1_UTCTIME, "500101000000Z", V_ASN1_UTCTIME, "491231235959Z", "1950-01-01 00:00:00",
         "2049-12-31 23:59:59"},
        {V_ASN1_GENERALIZEDTIME, "20500101000000Z", V_ASN1_GENERALIZEDTIME, "99991231235959Z",
         "2050-01-01 00:00:00", "9999-12-31 23:59:59"},
        // Times that do not convert show as the epoch.
        {V_ASN1_GENERALIZEDTIME, "20240501000000+1300", V_ASN1_UTCTIME, "garbage",
         "1970-01-01 00:00:00", "1970-01-01 00:00:00"},
    };
    for (const DateFieldCase& c : cases) {
        SCOPED_TRACE(c.before);
        TestCertificate builder;
        builder.notBefore(c.beforeType, c.before).notAfter(c.afterType, c.after);
        // Read from the builder without a trip through DER, so the odd date texts arrive exactly
        // as set.
        EXPECT_EQ(CertDisplayFields::getStartTime(builder.get()), QLatin1String(c.beforeText));
        EXPECT_EQ(CertDisplayFields::getEndTime(builder.get()), QLatin1String(c.afterText));
    }
}

// Complements the table above by sending a date after 2049 through encoding and decoding.
TEST_F(CertificateFieldsTest, GeneralizedTimeSurvivesDer) {
    TestCertificate builder;
    builder.notAfter(V_ASN1_GENERALIZEDTIME, "20500301120000Z");
    const X509Ptr cert = decode(builder.der());
    ASSERT_TRUE(cert);
    EXPECT_EQ(CertDisplayFields::getEndTime(cert.get()), QStringLiteral("2050-03-01 12:00:00"));
}

TEST(CertificateLocalTime, ValidityIsShownInLocalTime) {
    // POSIX zone names count hours west of Greenwich, so UTC-8 is eight hours ahead of UTC and
    // midnight shows as 08:00. The epoch shown for an unreadable date is shifted in the same way.
    ScopedTimeZone zone("UTC-8");
    TestCertificate builder;
    builder.notAfter(V_ASN1_UTCTIME, "not a time");
    EXPECT_EQ(CertDisplayFields::getStartTime(builder.get()),
              QStringLiteral("2024-05-01 08:00:00"));
    EXPECT_EQ(CertDisplayFields::getEndTime(builder.get()), QStringLiteral("1970-01-01 08:00:00"));
}

// A text of 100 characters exceeds the room for the result, and INT64_MAX seconds lead to a year
// too large for the calendar fields. Both give no text. QString compares null and empty as equal,
// so these checks do not tell them apart.
TEST(DateInFormat, EmptyWhenTheTextHasNoRoom) {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(iOSCertificationUtils::dateInFormat(0, "%Y"), QStringLiteral("1970"));
    const std::string tooLong(100, 'x');
    EXPECT_EQ(iOSCertificationUtils::dateInFormat(0, tooLong.c_str()), QString());
    EXPECT_EQ(iOSCertificationUtils::dateInFormat(INT64_MAX, "%Y"), QString());
}

TEST(CertDisplayFields, NullCertificateGivesNullTexts) {
    EXPECT_TRUE(CertDisplayFields::getSubject(nullptr).isNull());
    EXPECT_TRUE(CertDisplayFields::getIssuer(nullptr).isNull());
    EXPECT_TRUE(CertDisplayFields::getCN(nullptr).isNull());
    EXPECT_TRUE(CertDisplayFields::getStartTime(nullptr).isNull());
    EXPECT_TRUE(CertDisplayFields::getEndTime(nullptr).isNull());
    QString dn = QStringLiteral("kept");
    // getDN reports 0 for a null certificate and leaves the output as it was, so the return value
    // alone does not show that a name was written. parseX509Cert answers 1 for the same input.
    EXPECT_EQ(CertDisplayFields::getDN(nullptr, &dn), 0);
    EXPECT_EQ(dn, QStringLiteral("kept"));
    QVariantMap properties;
    EXPECT_EQ(iOSCertificationUtils::parseX509Cert(nullptr, properties), 1);
    EXPECT_TRUE(properties.isEmpty());
}

TEST(CertDisplayFields, ParseCertData) {
    TestCertificate builder;
    builder.subject(NID_commonName, PS, "Li");
    const std::vector<unsigned char> der = builder.der();
    // The caller owns the returned certificate, so it goes straight into an X509Ptr.
    const X509Ptr cert(CertDisplayFields::parseCertData(der.data(), static_cast<int>(der.size())));
    ASSERT_TRUE(cert);
    QString dn;
    EXPECT_EQ(CertDisplayFields::getDN(cert.get(), &dn), 0);
    EXPECT_EQ(dn, QStringLiteral("CN=Li"));

    // Well-formed DER, a SEQUENCE holding the integer 1, but not the structure of a certificate.
    const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(CertDisplayFields::parseCertData(garbage, sizeof garbage), nullptr);
    // A zero or negative length gives null even with good data, and so does a null pointer with a
    // positive length.
    EXPECT_EQ(CertDisplayFields::parseCertData(der.data(), 0), nullptr);
    EXPECT_EQ(CertDisplayFields::parseCertData(der.data(), -1), nullptr);
    EXPECT_EQ(CertDisplayFields::parseCertData(nullptr, 10), nullptr);
}

}  // namespace
