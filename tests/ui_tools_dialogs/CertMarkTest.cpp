// Validity marks in the certificate table: certificates made with dates in the past, the
// future and inside the warning period, on a simulated key.
#include <openssl/x509.h>

#include <QBrush>
#include <QIcon>
#include <QLabel>
#include <QSettings>

#include <memory>

#include <QTableWidget>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "cert/CertValidity.h"
#include "contract/XOVLocalized.h"
#include "ui/common/CertValidityMark.h"

namespace {

// Seconds in a day, the unit the OpenSSL time functions below take.
constexpr long kDay = 24 * 60 * 60;

using X509Owner = std::unique_ptr<X509, decltype(&X509_free)>;

// A self-signed certificate valid from startSeconds to endSeconds from now.
X509Owner certificateSeconds(const char* commonName, long startSeconds, long endSeconds) {
    // The owner frees the certificate on each way out; the key below is borrowed and not freed
    // here.
    X509Owner cert(X509_new(), &X509_free);
    EVP_PKEY* key = ukeysim::testing::TempStore::rsaKey();
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Adds the offset to the current time, so a negative value lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), startSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), endSeconds);
    // Points into the certificate, so adding the entry edits the subject in place and the name
    // must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Issuer equal to subject is what makes it self-signed; the subject has to be complete by now
    // because it is copied.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key);
    // Signed last, since the signature covers the fields set above.
    X509_sign(cert.get(), key, EVP_sha256());
    return cert;
}

// A self-signed certificate valid from startDays to endDays from now.
X509Owner certificate(const char* commonName, long startDays, long endDays) {
    // For example, -400 and -10 days become -34560000 and -864000 seconds.
    return certificateSeconds(commonName, startDays * kDay, endDays * kDay);
}

class CertMarkTest : public MainWindowFixture {
protected:
    // QSettings outlives a test, so the warning period is cleared before and after; a value left
    // by WarningPeriodIsASetting would otherwise change the marks in later tests.
    CertMarkTest() { QSettings().remove(QLatin1String(CertValidity::kWarningDaysSetting)); }
    ~CertMarkTest() override {
        QSettings().remove(QLatin1String(CertValidity::kWarningDaysSetting));
    }

    void putCertificate(const std::string& key, const char* commonName, long startDays,
                        long endDays) {
        putCertificate(key, commonName, certificate(commonName, startDays, endDays));
    }
    void putCertificate(const std::string& key, const char* commonName, const X509Owner& cert) {
        // Key pair and certificate go in under the same name and number within one modification,
        // so that they belong together.
        store.store().modifyKey(key, [&](ukeysim::VirtualKey& k) {
            ukeysim::ContainerLayout::putKeyPair(k, commonName, 1,
                                                 ukeysim::testing::TempStore::rsaKey(), 7);
            ukeysim::ContainerLayout::putCertificate(k, commonName, 1, cert.get());
        });
    }

    // The table row whose subject names commonName.
    int rowOf(const char* commonName) const {
        const QAbstractItemModel* model = certTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Matches part of the subject, so within one test no common name may be contained in
            // another.
            if (model->index(row, 0).data().toString().contains(QLatin1String(commonName))) {
                return row;
            }
        }
        // Non-fatal, as the function returns a value; callers then read row 0 of a test that has
        // already failed.
        ADD_FAILURE() << "no row for " << commonName;
        return 0;
    }

    // Reads through the model, as the view does, so what is checked is the data the table is drawn
    // from.
    QVariant mark(const char* commonName, int role, int column = 0) const {
        return certTable()->model()->index(rowOf(commonName), column).data(role);
    }

    // Column 3 shows the end time and column 2 the start; expectations reuse the displayed text,
    // which avoids repeating its date format.
    QString endTime(const char* commonName) const {
        return mark(commonName, Qt::DisplayRole, 3).toString();
    }
    QString startTime(const char* commonName) const {
        return mark(commonName, Qt::DisplayRole, 2).toString();
    }
};

// One certificate per state: ended 10 days ago, starts in 10 days, ends in 5 days, and ends in 300
// days, well beyond the default warning period of 30.
TEST_F(CertMarkTest, ExpiredFutureAndExpiringCertificatesAreMarkedAndSayWhy) {
    createKey({"dated"});
    putCertificate("dated", "expired", -400, -10);
    putCertificate("dated", "future", 10, 400);
    putCertificate("dated", "expiring", -10, 5);
    putCertificate("dated", "valid", -10, 300);
    plug("dated");
    openWindow(1);
    // openWindow waits for the key box; the certificate rows can arrive later.
    WAIT_UNTIL(certTable()->model()->rowCount() == 4);

    // The tooltip is the cell's whole text, then why the certificate is marked.
    EXPECT_TRUE(
        mark("expired", Qt::ToolTipRole)
            .toString()
            .endsWith(QLatin1Char('\n') + text("STR_ID_CERT_EXPIRED").arg(endTime("expired"))));
    EXPECT_TRUE(mark("future", Qt::ToolTipRole)
                    .toString()
                    .endsWith(QLatin1Char('\n') +
                              text("STR_ID_CERT_NOT_YET_VALID").arg(startTime("future"))));
    // The end was set 5 days after creation and a little of that has passed, yet the text must
    // still say 5.
    EXPECT_TRUE(mark("expiring", Qt::ToolTipRole, 2)
                    .toString()
                    .endsWith(QLatin1Char('\n') +
                              text("STR_ID_CERT_EXPIRING").arg(5).arg(endTime("expiring"))));
    // The reason follows a line break, so a tooltip without one carries no reason.
    EXPECT_FALSE(mark("valid", Qt::ToolTipRole).toString().contains(QLatin1Char('\n')));

    const QColor expired = mark("expired", Qt::ForegroundRole).value<QColor>();
    const QColor expiring = mark("expiring", Qt::ForegroundRole, 1).value<QColor>();
    EXPECT_TRUE(expired.isValid());
    EXPECT_TRUE(expiring.isValid());
    EXPECT_NE(expired, expiring) << "expiring is marked differently";
    // Not yet valid shares the colour of expired: neither can be used now, whereas an expiring one
    // still can.
    EXPECT_EQ(mark("future", Qt::ForegroundRole).value<QColor>(), expired);
    // An invalid value leaves the view to its normal text colour.
    EXPECT_FALSE(mark("valid", Qt::ForegroundRole).isValid());

    EXPECT_FALSE(mark("expired", Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(mark("expired", Qt::DecorationRole, 1).isValid()) << "icon in the first column";
    EXPECT_FALSE(mark("valid", Qt::DecorationRole).isValid());
}

TEST_F(CertMarkTest, MarksFollowTheClockWithoutARefresh) {
    createKey({"clock"});
    // Ends in a few seconds: expiring now, expired then.
    putCertificate("clock", "ending", certificateSeconds("ending", -kDay, 5));
    putCertificate("clock", "lasting", -10, 300);
    plug("clock");
    openWindow(1);
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    // Must be read within the five seconds the certificate lasts; later it would already have the
    // expired colour and the comparison below would fail.
    const QColor expiring = mark("ending", Qt::ForegroundRole).value<QColor>();
    ASSERT_TRUE(expiring.isValid());
    int repaints = 0;
    // Connected after the table is filled, so the count starts from a finished display.
    QObject::connect(certTable()->model(), &QAbstractItemModel::dataChanged,
                     [&repaints] { ++repaints; });
    // The wait runs the event loop, letting the window's own timing work, and its 10 second limit
    // leaves room for the certificate to end.
    WAIT_UNTIL(repaints > 0);
    EXPECT_NE(mark("ending", Qt::ForegroundRole).value<QColor>(), expiring);
    // Section 1 onwards is the text after the first line break, that is, the reason without the
    // cell text.
    EXPECT_EQ(mark("ending", Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 1),
              text("STR_ID_CERT_EXPIRED").arg(endTime("ending")));
}

TEST_F(CertMarkTest, TheViewerMarksAnExpiringCertificateAsTheTableDoes) {
    createKey({"viewer"});
    putCertificate("viewer", "expiring", -10, 5);
    plug("viewer");
    openWindow(1);
    WAIT_UNTIL(certTable()->model()->rowCount() == 1);
    certTable()->selectRow(0);
    const QColor tableColour = mark("expiring", Qt::ForegroundRole).value<QColor>();
    QString status;
    QColor validUntilColour;
    ModalDriver modals;
    // Queued before the viewer is opened; it copies what it needs into the locals, since the
    // viewer is closed by the time they are compared.
    modals.then([&](QWidget* viewer) {
        status = viewer->findChild<QLabel*>(QStringLiteral("validityLabel"))->text();
        const auto* table = viewer->findChild<QTableWidget*>(QStringLiteral("fieldTable"));
        for (int row = 0; row < table->rowCount(); ++row) {
            // The row is found by its label, so the test does not depend on the order of fields.
            // Without a match the colour stays invalid and differs from the table's.
            if (table->item(row, 0)->text() == text("CertDetail_NotAfter")) {
                validUntilColour = table->item(row, 1)->foreground().color();
            }
        }
        ModalDriver::accept(viewer);
    });
    window->btnViewCert();
    // Fatal, because the values below are filled in just when the step has run.
    ASSERT_TRUE(modals.waitForAll());
    // Two texts are nested: the remaining days are put into their own phrase, which then goes into
    // the status with the end time.
    EXPECT_EQ(status, text("STR_ID_CERT_EXPIRING_IN")
                          .arg(text("STR_ID_REMAIN_DAYS").arg(5), endTime("expiring")));
    EXPECT_EQ(validUntilColour, tableColour);
}

TEST_F(CertMarkTest, WarningPeriodIsASetting) {
    createKey({"period"});
    putCertificate("period", "twenty", -10, 20);
    plug("period");
    openWindow(1);
    WAIT_UNTIL(certTable()->model()->rowCount() == 1);
    EXPECT_TRUE(mark("twenty", Qt::ToolTipRole).toString().contains(QLatin1Char('\n')))
        << "within the default 30 days";
    // Changed while the window is open: 20 days lie inside the default 30 but outside 7, so the
    // mark must go without a reload.
    QSettings().setValue(QLatin1String(CertValidity::kWarningDaysSetting), 7);
    EXPECT_FALSE(mark("twenty", Qt::ToolTipRole).toString().contains(QLatin1Char('\n')));
}

}  // namespace

namespace {

TEST(CertValidityMark, GivesADialogFieldItsColourAndTooltipAndTakesThemBack) {
    QLabel field(QStringLiteral("2025-01-01 00:00:00"));
    // Taken before the first apply, as the reference for the colour that must come back.
    const QColor plain = field.palette().color(QPalette::WindowText);
    const X509Owner expired = certificate("expired", -400, -10);
    // Language 2052 is Chinese, so the tooltip is checked against Chinese text.
    CertValidityMark::now(expired.get()).apply(&field, QStringLiteral("2052"));
    EXPECT_NE(field.palette().color(QPalette::WindowText), plain);
    EXPECT_TRUE(field.toolTip().startsWith(QStringLiteral("此证书已于")));

    const X509Owner valid = certificate("valid", -10, 300);
    // Applied to the same field, so a valid certificate must clear the earlier colour and tooltip
    // instead of leaving them alone.
    CertValidityMark::now(valid.get()).apply(&field, QStringLiteral("2052"));
    EXPECT_EQ(field.palette().color(QPalette::WindowText), plain);
    EXPECT_TRUE(field.toolTip().isEmpty());
}

}  // namespace

namespace {

// Covers the wording limits: 0 days has its own phrase, and English needs the singular for 1 and
// the plural from 2.
TEST(CertValidityMark, RemainingTimeReadsRightInBothLanguages) {
    const struct {
        int days;
        const char* english;
        const char* chinese;
    } cases[] = {
        {0, "today, in less than a day", "今天（不足一天）"},
        {1, "in 1 day", "1 天后"},
        {2, "in 2 days", "2 天后"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CertValidityMark::remainingText(c.days, QStringLiteral("1033")),
                  QString::fromUtf8(c.english));
        EXPECT_EQ(CertValidityMark::remainingText(c.days, QStringLiteral("2052")),
                  QString::fromUtf8(c.chinese));
    }
}

}  // namespace
