/*
 * Checks the certificate texts the tool shows against what the openssl command prints for the same
 * file. One test walks the installed CA certificates, the other has openssl make SM2 certificates
 * under two string masks. Both take a file's DER through readDer, parse it with CertDisplayFields
 * and pass the result to the two expect helpers, one comparing with openssl, the other comparing
 * CertSummary with the full decoding. The fixture holds the time zone at UTC meanwhile, since
 * dates are compared as text.
 */
#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/pem.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <vector>

#include "OpenSslCommand.h"
#include "OpenSslPtr.h"
#include "ScopedTimeZone.h"
#include "cert/CertDisplayFields.h"
#include "cert/CertSummary.h"
#include "tests/support/StressSize.h"

namespace {

const char* const kCaFolder = "/usr/share/ca-certificates/mozilla";

void expectSameAsOpenSsl(const X509* cert, const OpenSslCertText& reference) {
    EXPECT_EQ(CertDisplayFields::getSubject(cert), reference.subjectCN);
    EXPECT_EQ(CertDisplayFields::getIssuer(cert), reference.issuerCN);
    EXPECT_EQ(CertDisplayFields::getCN(cert), reference.subjectCN);
    EXPECT_EQ(CertDisplayFields::getStartTime(cert), reference.notBefore);
    EXPECT_EQ(CertDisplayFields::getEndTime(cert), reference.notAfter);
    QString dn;
    EXPECT_EQ(CertDisplayFields::getDN(cert, &dn), 0);
    EXPECT_EQ(dn, reference.dn);
}

// The key list decodes only names and dates; it must read them as the full decoding does.
void expectSummaryOfFullDecoding(const std::vector<unsigned char>& der, const X509* cert) {
    const CertSummary summary = CertSummary::fromDer(der.data(), der.size());
    // A failed assertion leaves only this helper; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(summary.isDecoded());
    EXPECT_EQ(summary.subject(), CertDisplayFields::getSubject(cert));
    EXPECT_EQ(summary.issuer(), CertDisplayFields::getIssuer(cert));
    EXPECT_EQ(summary.startTime(), CertDisplayFields::getStartTime(cert));
    EXPECT_EQ(summary.endTime(), CertDisplayFields::getEndTime(cert));
}

std::vector<unsigned char> readDer(const QString& path, bool pem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (!pem) {
        return {bytes.begin(), bytes.end()};
    }
    // The BIO reads from bytes without copying them, so bytes has to outlive it.
    BIO* bio = BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
    const X509Ptr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself and returns its length, or a negative
    // value on failure. A certificate that did not parse gives length 0 and leaves der null, so
    // the result is empty, as for a file that cannot be opened.
    const int length = cert ? i2d_X509(cert.get(), &der) : 0;
    std::vector<unsigned char> result(der, der + std::max(length, 0));
    OPENSSL_free(der);
    return result;
}

std::set<int> subjectStringTypes(const X509* cert) {
    std::set<int> types;
    const X509_NAME* subject = X509_get_subject_name(cert);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        // Several entries of one type count once: three UTF8String entries and one PrintableString
        // give two types.
        types.insert(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i))));
    }
    return types;
}

class ReferenceCertificates : public ::testing::Test {
protected:
    ScopedTimeZone m_zone{"UTC0"};  // openssl prints validity in UTC
};

TEST_F(ReferenceCertificates, CaCertificatesReadAsOpensslPrintsThem) {
    const QStringList files = QDir(kCaFolder).entryList({"*.crt"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        GTEST_SKIP() << "ca-certificates is not installed";
    }
    int withoutCommonName = 0;
    std::set<int> types;
    // Each comparison starts the openssl command; a slow (sanitizer) tree compares an even
    // spread of the set, a plain tree all of it.
    const qsizetype step = std::max<qsizetype>(1, files.size() / stressSize(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = QDir(kCaFolder).filePath(files[i]);
        SCOPED_TRACE(path.toStdString());
        const std::vector<unsigned char> der = readDer(path, true);
        const X509Ptr cert(
            CertDisplayFields::parseCertData(der.data(), static_cast<int>(der.size())));
        ASSERT_TRUE(cert);
        expectSummaryOfFullDecoding(der, cert.get());
        withoutCommonName += CertDisplayFields::getCN(cert.get()).isEmpty() ? 1 : 0;
        types.merge(subjectStringTypes(cert.get()));
        // With 140 files and a stressSize of 20 the step is 7, so files 0, 7, 14 and so on are
        // compared with openssl, while the summary check above covers every file. The step is at
        // least 1, which keeps this remainder defined should stressSize exceed the number of
        // files.
        if (i % step == 0) {
            const auto reference = OpenSslCommand::describe(path, "PEM");
            ASSERT_TRUE(reference);
            expectSameAsOpenSsl(cert.get(), *reference);
        }
    }
    // The set is only worth comparing while it keeps the variety it has today.
    EXPECT_GE(files.size(), 100);
    // A certificate without a common name exercises the empty text, and the two string types need
    // different decodings; had the installed set lost them, the loop would pass while proving
    // less.
    EXPECT_GE(withoutCommonName, 1);
    EXPECT_TRUE(types.count(V_ASN1_PRINTABLESTRING) && types.count(V_ASN1_UTF8STRING));
}

// SM2 keys signed with SM3 by the openssl command; string_mask "default" stores non-ASCII
// names as BMPString, "utf8only" as UTF8String; 10000 days reach past 2050 (GeneralizedTime).
TEST_F(ReferenceCertificates, Sm2CertificatesMadeByOpenssl) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString key = folder.filePath("sm2.pem");
    // Both cases sign with this one key, so a difference between them comes from the string mask.
    ASSERT_TRUE(OpenSslCommand::run({"genpkey", "-algorithm", "SM2", "-out", key}));
    const struct {
        const char* mask;
        int nonAsciiType;
    } cases[] = {{"default", V_ASN1_BMPSTRING}, {"utf8only", V_ASN1_UTF8STRING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const QString config = folder.filePath(QStringLiteral("%1.cnf").arg(c.mask));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[req]\ndistinguished_name = dn\nstring_mask = %1\n[dn]\n")
                       .arg(c.mask)
                       .toUtf8());
        // Closing flushes the text to the file before openssl reads it.
        file.close();
        const QString certPath = folder.filePath(QStringLiteral("%1.der").arg(c.mask));
        // The -utf8 option has openssl take the subject as UTF-8; the plus sign joins OU and L
        // into one multi-valued RDN, whose text getDN must match.
        ASSERT_TRUE(OpenSslCommand::run(
            {"req", "-config", config, "-new", "-x509", "-key", key, "-sm3", "-utf8", "-days",
             "10000", "-outform", "DER", "-out", certPath, "-subj",
             "/C=CN/ST=北京/O=测试银行/OU=Card+L=Haidian/title=经理/CN=张三"}));
        const auto reference = OpenSslCommand::describe(certPath, "DER");
        ASSERT_TRUE(reference);
        const std::vector<unsigned char> der = readDer(certPath, false);
        const X509Ptr cert(
            CertDisplayFields::parseCertData(der.data(), static_cast<int>(der.size())));
        ASSERT_TRUE(cert);
        EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_SM2_with_SM3);
        // Shows that the mask took effect; otherwise both cases could be testing the same
        // encoding.
        EXPECT_TRUE(subjectStringTypes(cert.get()).count(c.nonAsciiType));
        EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(cert.get())), V_ASN1_GENERALIZEDTIME);
        expectSameAsOpenSsl(cert.get(), *reference);
        expectSummaryOfFullDecoding(der, cert.get());
        // A literal here, so that a misreading shared by both sides of the comparison still fails.
        EXPECT_EQ(CertDisplayFields::getSubject(cert.get()), QStringLiteral("张三"));
    }
}

}  // namespace
