/*
 * Feeds oversized, badly encoded and damaged certificates to the readers of names and dates. The
 * name tests pin the limit of 1023 bytes: a common name is cut to fit, while a distinguished name
 * that is too long is refused as a whole. The DER tests shorten or alter one valid encoding and
 * read the display fields of whatever still decodes.
 */
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <random>
#include <string>
#include <vector>

#include "CertTexts.h"
#include "TestCertificate.h"
#include "cert/CertDisplayFields.h"
#include "cert/iOSCertificationUtils.h"

namespace {

// Appends whole units, so a character of several bytes is never split in the input itself.
std::string repeat(std::string_view unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Every display field and the DN, the way the window asks for them.
void readAllFields(const X509* cert) {
    CertDisplayFields::getSubject(cert);
    CertDisplayFields::getIssuer(cert);
    CertDisplayFields::getStartTime(cert);
    CertDisplayFields::getEndTime(cert);
    QString dn;
    CertDisplayFields::getDN(cert, &dn);
}

// The cut falls on the last whole character within 1023 bytes. With é at 2 bytes that is 511
// characters or 1022 bytes; with 张 at 3 bytes it is 341 characters or exactly 1023. A split
// character would show up as a replacement character.
TEST(HostileNames, CommonNameIsCutAt1023BytesOnACharacterBoundary) {
    const struct {
        std::string value;
        int utf8Bytes;
    } cases[] = {
        {std::string(5000, 'a'), 1023}, {repeat("é", 2500), 1022}, {repeat("张", 2000), 1023}};
    for (const auto& c : cases) {
        TestCertificate builder;
        builder.subject(NID_commonName, UTF8, c.value);
        const QString subject = CertDisplayFields::getSubject(builder.get());
        EXPECT_EQ(subject.toUtf8().size(), c.utf8Bytes);
        EXPECT_FALSE(subject.contains(QChar::ReplacementCharacter));
    }
}

// The prefix "CN=" counts too, so a value of 1020 bytes fills the limit exactly and 1021 is one
// too many.
TEST(HostileNames, DistinguishedNameMustFit1023Bytes) {
    const struct {
        int valueBytes;
        bool fits;
    } cases[] = {{1020, true}, {1021, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueBytes);
        TestCertificate builder;
        builder.subject(NID_commonName, UTF8, std::string(c.valueBytes, 'a'));
        QString dn = QStringLiteral("kept");
        EXPECT_EQ(iOSCertificationUtils::getCertDN(&dn, builder.get()), c.fits ? 0 : 1);
        // On refusal the output keeps its old text, the 4 characters of "kept".
        EXPECT_EQ(dn.size(), c.fits ? 3 + c.valueBytes : 4);
    }
}

// The limit applies to the sum. Each entry adds 23 bytes with its prefix, so 50 of them need 1150
// even before the separators.
TEST(HostileNames, ManySmallEntriesCannotOverrunTheNameEither) {
    TestCertificate builder;
    for (int i = 0; i < 50; ++i) {
        builder.subject(NID_organizationalUnitName, UTF8, std::string(20, 'u'));
    }
    EXPECT_EQ(certDN(builder.get()), std::nullopt);
}

// 300 characters take 600 bytes as a BMPString and 900 as UTF-8. With the prefix that is 903,
// still under the limit, so nothing may be cut.
TEST(HostileNames, LongBmpStringIsDecodedWhole) {
    const std::u16string value(300, u'测');
    TestCertificate builder;
    builder.subject(NID_commonName, BMP, bmp(value));
    EXPECT_EQ(certDN(builder.get()), QStringLiteral("CN=") + QString::fromStdU16String(value));
    EXPECT_EQ(CertDisplayFields::getSubject(builder.get()), QString::fromStdU16String(value));
}

// An odd last byte of a BMPString becomes one replacement character and the units before it
// survive. A surrogate pair is joined into one character, while a lone surrogate gives a question
// mark. The value with a zero byte is built with an explicit length, because a plain C string
// would end at the zero.
TEST(HostileNames, UndecodableBytesBecomeReplacementCharacters) {
    const struct {
        int type;
        std::string bytes;
        QString text;
    } cases[] = {
        {BMP, bmp(u"测") + "\x8b", QStringLiteral("测\uFFFD")},  // odd BMPString
        {BMP, "\x41", QStringLiteral("\uFFFD")},
        {BMP, bmp(u"\U0001F600"), QStringLiteral("\U0001F600")},  // surrogate pair
        {BMP, bmp(u"\xD83D"), QStringLiteral("?")},               // lone surrogate
        {UTF8, "ok\xff", QStringLiteral("ok\uFFFD")},
        {UTF8, std::string("a\0b", 3),
         QString::fromUtf8("a\0b", 3)},  // nothing hides behind a zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestCertificate builder;
        builder.subject(NID_commonName, c.type, c.bytes).issuer(NID_commonName, c.type, c.bytes);
        EXPECT_EQ(CertDisplayFields::getSubject(builder.get()), c.text);
        EXPECT_EQ(CertDisplayFields::getIssuer(builder.get()), c.text);
        EXPECT_EQ(certDN(builder.get()), QStringLiteral("CN=") + c.text);
    }
}

class HostileDer : public ::testing::Test {
protected:
    void SetUp() override {
        TestCertificate builder;
        builder.subject(NID_countryName, V_ASN1_PRINTABLESTRING, "CN")
            .subject(NID_organizationName, BMP, bmp(u"测试银行"))
            .subject(NID_commonName, UTF8, "张三")
            .issuer(NID_commonName, UTF8, "Root")
            .notAfter(V_ASN1_GENERALIZEDTIME, "20500101000000Z");
        m_der = builder.der();
        ASSERT_FALSE(m_der.empty());
    }

    // One valid encoding, rebuilt for each test; the tests change copies or pass shorter lengths.
    std::vector<unsigned char> m_der;
};

// Tries each length short of the full one, starting with 0. The outer SEQUENCE states its own
// length, so a shortened input cannot be complete. The fields are then read from the null result,
// which must be harmless too.
TEST_F(HostileDer, TruncatedBytesNeverDecode) {
    for (std::size_t length = 0; length < m_der.size(); ++length) {
        const X509Ptr cert(
            CertDisplayFields::parseCertData(m_der.data(), static_cast<int>(length)));
        EXPECT_EQ(cert, nullptr) << length;
        readAllFields(cert.get());
    }
}

TEST_F(HostileDer, CorruptedBytesDecodeSafelyOrNotAtAll) {
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> position(0, m_der.size() - 1);
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<unsigned char> bytes = m_der;
        // Overwrites 1 to 4 bytes in turn; positions may repeat, and a byte may get its old value
        // back.
        for (int flips = 1 + i % 4; flips > 0; --flips) {
            bytes[position(random)] = static_cast<unsigned char>(random());
        }
        const X509Ptr cert(
            CertDisplayFields::parseCertData(bytes.data(), static_cast<int>(bytes.size())));
        if (cert) {
            ++decoded;
            // No text is compared, since the damage can change the fields; the reads only have to
            // return.
            readAllFields(cert.get());
        }
    }
    // If nothing decoded, the loop would never have read a damaged certificate and would prove
    // little.
    EXPECT_GT(decoded, 0);
}

}  // namespace
