// The certificate viewer's details against the openssl command on the same certificate.
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <QFile>
#include <QTemporaryDir>

#include "CertTexts.h"
#include "OpenSslCommand.h"
#include "TestCertificate.h"
#include "cert/CertDisplayFields.h"
#include "cert/CertificateDetails.h"
#include "contract/XOVLocalized.h"

namespace {

// Makes the lookup callback that CertificateDetails uses for its texts. The lambda keeps only the
// pointer, so lang must outlive it; the callers here pass string literals.
CertificateDetails::Localize In(const char* lang) {
    return [lang](const char* key) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), QLatin1String(lang));
    };
}

// A client certificate with the extensions a bank's certificates carry, made by openssl.
class CertificateDetailsTest : public testing::Test {
protected:
    // Runs before each test, so each gets its own key and certificate. A failed ASSERT here keeps
    // the test body from running, so tests can rely on m_cert being set.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("client.pem"));
        // The option -utf8 makes openssl read the subject as UTF-8, which the Chinese common name
        // needs. With -nodes the key is written unencrypted, so the command does not stop to ask
        // for a passphrase.
        const auto made = OpenSslCommand::run(
            {QStringLiteral("req"),
             QStringLiteral("-x509"),
             QStringLiteral("-utf8"),
             QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"),
             QStringLiteral("-keyout"),
             m_dir.filePath(QStringLiteral("key.pem")),
             QStringLiteral("-out"),
             m_path,
             QStringLiteral("-days"),
             QStringLiteral("30"),
             QStringLiteral("-subj"),
             QStringLiteral("/C=CN/O=Sim Bank/CN=测试用户"),
             QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,digitalSignature,keyEncipherment"),
             QStringLiteral("-addext"),
             QStringLiteral("extendedKeyUsage=clientAuth,emailProtection"),
             QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=email:holder@bank.example,DNS:ukey.example"),
             QStringLiteral("-addext"),
             QStringLiteral("basicConstraints=CA:FALSE")});
        ASSERT_TRUE(made.has_value());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pem = file.readAll();
        // The BIO reads from pem without copying it, so pem must live until the BIO is freed.
        BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
        // m_cert takes ownership of the parsed certificate, or holds null if parsing fails. The
        // BIO is freed before that is asserted, because a failing assertion returns at once.
        m_cert.reset(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
        ASSERT_NE(m_cert, nullptr);
    }

    // Runs openssl x509 on the fixture's certificate with the given print options. Trimming drops
    // the final line break, so the result can be compared with a single line. A failed command
    // gives an empty text, which cannot equal an expectation that carries a label.
    QString openssl(const QStringList& arguments) const {
        const auto out =
            OpenSslCommand::run(QStringList{QStringLiteral("x509"), QStringLiteral("-in"), m_path,
                                            QStringLiteral("-noout")} +
                                arguments);
        return out ? QString::fromUtf8(*out).trimmed() : QString();
    }

    // Holds the certificate, its key and the saved copies, and removes them when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    X509Ptr m_cert;
};

TEST_F(CertificateDetailsTest, FieldsMatchTheOpensslCommand) {
    const CertificateDetails details(m_cert.get(), In("1033"));
    EXPECT_EQ(details.validity(), CertificateDetails::Validity::Valid);
    // X.509 encodes version 3 as the number 2, so the field has to show the version and not the
    // stored value.
    EXPECT_EQ(details.value("CertDetail_Version"), QStringLiteral("3"));
    // The label is put in front so that the whole output line is compared, including the case of
    // the hex digits and their separators.
    EXPECT_EQ(QStringLiteral("sha1 Fingerprint=") + details.value("CertDetail_SHA1"),
              openssl({QStringLiteral("-fingerprint"), QStringLiteral("-sha1")}));
    EXPECT_EQ(QStringLiteral("sha256 Fingerprint=") + details.value("CertDetail_SHA256"),
              openssl({QStringLiteral("-fingerprint"), QStringLiteral("-sha256")}));
    // openssl prints the serial number as one run of digits, so the field's colons are taken out
    // first.
    EXPECT_EQ(QStringLiteral("serial=") + details.value("CertDetail_Serial").remove(u':'),
              openssl({QStringLiteral("-serial")}));
    // Names as the certificate list's viewer writes them.
    EXPECT_EQ(details.value("CertDetail_Subject"), QStringLiteral("C=CN,O=Sim Bank,CN=测试用户"));
    // req -x509 makes a self-signed certificate, so both names are the same.
    EXPECT_EQ(details.value("CertDetail_Issuer"), details.value("CertDetail_Subject"));
    // The name comes from getCertDN here, a second route to the same text. A refusal would be
    // nullopt, which does not equal a string.
    EXPECT_EQ(certDN(m_cert.get()), details.value("CertDetail_Subject"));
    EXPECT_EQ(details.value("CertDetail_PublicKey"), QStringLiteral("RSA"));
    EXPECT_EQ(details.value("CertDetail_PublicKeyBits"), QStringLiteral("2048"));

    // The alternative names and the signature algorithm read as openssl prints them.
    const QString text = openssl({QStringLiteral("-text")});
    for (const char* key : {"CertDetail_SignatureAlgorithm", "CertDetail_SubjectAltName"}) {
        const QString value = details.value(key);
        // Needed because a text contains the empty string, so a missing field would pass the next
        // check.
        EXPECT_FALSE(value.isEmpty()) << key;
        EXPECT_TRUE(text.contains(value)) << key << ": " << value.toStdString();
    }
    EXPECT_TRUE(details.value("CertDetail_SubjectAltName").contains(u"holder@bank.example"));
}

// Reads one certificate through two lookups. The separator changes with the language too: a comma
// and a space in English, a full-width comma in Chinese. CA:FALSE appears as words for an end
// entity, not as the raw flag.
TEST_F(CertificateDetailsTest, UsagesAndConstraintsSpeakTheViewersLanguage) {
    const struct {
        const char* lang;
        const char* keyUsage;
        const char* extendedKeyUsage;
        const char* basicConstraints;
    } cases[] = {
        {"1033", "Digital Signature, Key Encipherment",
         "TLS Web Client Authentication, E-mail Protection", "End entity"},
        {"2052", "数字签名，密钥加密", "客户端身份验证，安全电子邮件", "最终实体"},
    };
    for (const auto& c : cases) {
        const CertificateDetails details(m_cert.get(), In(c.lang));
        EXPECT_EQ(details.value("CertDetail_KeyUsage"), QString::fromUtf8(c.keyUsage)) << c.lang;
        EXPECT_EQ(details.value("CertDetail_ExtKeyUsage"), QString::fromUtf8(c.extendedKeyUsage))
            << c.lang;
        EXPECT_EQ(details.value("CertDetail_BasicConstraints"),
                  QString::fromUtf8(c.basicConstraints))
            << c.lang;
    }
}

// Saves the certificate in each encoding and lets openssl read the file back. The SHA-256
// fingerprint is taken over the DER bytes, so equal fingerprints mean the same certificate came
// back.
TEST_F(CertificateDetailsTest, EncodingsReadBackAsTheSameCertificate) {
    for (const auto encoding :
         {CertificateDetails::Encoding::Pem, CertificateDetails::Encoding::Der}) {
        const QByteArray bytes = CertificateDetails::encode(m_cert.get(), encoding);
        const QString path = m_dir.filePath(QStringLiteral("saved"));
        QFile file(path);
        // Both rounds write to the same path, PEM first. Truncating keeps the end of the longer
        // PEM text from staying behind the DER bytes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Buffered bytes must reach the file before the openssl process opens it.
        file.close();
        const bool pem = encoding == CertificateDetails::Encoding::Pem;
        // Checks both directions: PEM must start with this header and DER must not.
        EXPECT_EQ(pem, bytes.startsWith("-----BEGIN CERTIFICATE-----"));
        const auto fingerprint = OpenSslCommand::run(
            {QStringLiteral("x509"), QStringLiteral("-in"), path, QStringLiteral("-inform"),
             pem ? QStringLiteral("PEM") : QStringLiteral("DER"), QStringLiteral("-noout"),
             QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
        ASSERT_TRUE(fingerprint.has_value());
        EXPECT_EQ(QString::fromUtf8(*fingerprint).trimmed(),
                  openssl({QStringLiteral("-fingerprint"), QStringLiteral("-sha256")}));
    }
}

// A pair of dates as GeneralizedTime text and the mark they should lead to.
struct DetailsValidityCase {
    const char* notBefore;
    const char* notAfter;
    CertificateDetails::Validity expected;
};

class CertificateValidityTest : public testing::TestWithParam<DetailsValidityCase> {};

// The details are given no moment to judge by, so the table keeps its dates years away from the
// present. For example, 2020 to 2021 is over and 2098 to 2099 has not begun.
TEST_P(CertificateValidityTest, MarksCertificatesOutsideTheirValidity) {
    TestCertificate cert;
    cert.notBefore(V_ASN1_GENERALIZEDTIME, GetParam().notBefore)
        .notAfter(V_ASN1_GENERALIZEDTIME, GetParam().notAfter);
    EXPECT_EQ(CertificateDetails(cert.get(), In("1033")).validity(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CertificateValidityTest,
                         testing::Values(DetailsValidityCase{"20200101000000Z", "20990101000000Z",
                                                             CertificateDetails::Validity::Valid},
                                         DetailsValidityCase{"20200101000000Z", "20210101000000Z",
                                                             CertificateDetails::Validity::Expired},
                                         DetailsValidityCase{
                                             "20980101000000Z", "20990101000000Z",
                                             CertificateDetails::Validity::NotYetValid}));

// A null certificate is accepted: the details have an empty field list and encoding gives no
// bytes.
TEST(CertificateDetailsNullTest, NoCertificateHasNoFieldsAndNoEncoding) {
    const CertificateDetails details(nullptr, In("1033"));
    EXPECT_TRUE(details.fields().empty());
    EXPECT_TRUE(CertificateDetails::encode(nullptr, CertificateDetails::Encoding::Pem).isEmpty());
}

}  // namespace
