/*
 * Checks how a validity period, a moment and a warning period turn into a status and a count of
 * days. The first tests pass plain times to CertValidity::of, so the edges can be hit to the
 * second. Later ones read the dates from a certificate, with Unknown as the answer when that
 * fails. The last test covers the stored warning period and its fallback.
 */
#include "cert/CertValidity.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <QSettings>
#include <QTemporaryDir>

#include "TestCertificate.h"

namespace {

using Status = CertValidity::Status;

constexpr std::time_t kDay = 24 * 60 * 60;
// 2024-05-01 00:00:00 UTC, the start of the test certificates.
constexpr std::time_t kStart = 1714521600;
// Works out to 2024-08-09 00:00:00 UTC, the date the certificate test below writes as text.
constexpr std::time_t kEnd = kStart + 100 * kDay;

// One moment, with the warning period in force and the status and day count expected for it.
struct ValidityCase {
    const char* name;
    std::time_t now;
    int warningDays;
    Status status;
    int daysLeft;
};

class CertValidityTable : public testing::TestWithParam<ValidityCase> {};

TEST_P(CertValidityTable, StatusAndDaysLeft) {
    const CertValidity validity =
        CertValidity::of(kStart, kEnd, GetParam().now, GetParam().warningDays);
    EXPECT_EQ(validity.status(), GetParam().status);
    EXPECT_EQ(validity.daysLeft(), GetParam().daysLeft);
}

// Days left round up: one second before the end counts as 1, and one second before the start as
// 101. The end itself still belongs to the period, so Expired begins at kEnd + 1. The warning edge
// is inclusive: exactly 30 days left is Expiring, while 31 is Valid. A warning period of 0 keeps
// the status Valid with one second to go.
INSTANTIATE_TEST_SUITE_P(
    Moments, CertValidityTable,
    testing::Values(ValidityCase{"Expired", kEnd + 1, 30, Status::Expired, 0},
                    ValidityCase{"LongExpired", kEnd + 400 * kDay, 30, Status::Expired, 0},
                    ValidityCase{"NotYetValid", kStart - 1, 30, Status::NotYetValid, 101},
                    ValidityCase{"WellInside", kStart + 50 * kDay, 30, Status::Valid, 50},
                    ValidityCase{"OneDayBeforeThePeriod", kEnd - 31 * kDay, 30, Status::Valid, 31},
                    ValidityCase{"FirstDayOfThePeriod", kEnd - 30 * kDay, 30, Status::Expiring, 30},
                    ValidityCase{"LastSecond", kEnd - 1, 30, Status::Expiring, 1},
                    ValidityCase{"AtTheEnd", kEnd, 30, Status::Expiring, 0},
                    ValidityCase{"NoWarningPeriod", kEnd - 1, 0, Status::Valid, 1},
                    ValidityCase{"LongerPeriod", kStart + 10 * kDay, 90, Status::Expiring, 90}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

// Spoken days do not round up as daysLeft does: an hour left gives 0 and 25 hours give 1, yet a
// minute short of two days gives 2. The next change is the moment the status will differ: the
// start, then the first second of the warning period, then kEnd + 1. Once expired nothing follows,
// which is reported as 0.
TEST(CertValidity, SpokenDaysAndTheNextChange) {
    const struct {
        const char* name;
        std::time_t now;
        int spokenDays;
        std::time_t nextChange;
    } cases[] = {
        {"OneHourLeft", kEnd - 3600, 0, kEnd + 1},
        {"ADayAndAnHourLeft", kEnd - kDay - 3600, 1, kEnd + 1},
        {"NearlyTwoDaysLeft", kEnd - 2 * kDay + 60, 2, kEnd + 1},
        {"BeforeThePeriod", kStart + 10 * kDay, 90, kEnd - 30 * kDay},
        {"NotYetValid", kStart - 10, 100, kStart},
        {"Expired", kEnd + 1, 0, 0},
    };
    for (const auto& c : cases) {
        const CertValidity validity = CertValidity::of(kStart, kEnd, c.now, 30);
        EXPECT_EQ(validity.spokenDaysLeft(), c.spokenDays) << c.name;
        EXPECT_EQ(validity.nextChange(), c.nextChange) << c.name;
    }
}

TEST(CertValidity, ReadsTheCertificatesDates) {
    TestCertificate cert;
    // These texts equal kStart and kEnd, so day 95 leaves 5 days and day 101 is past the end.
    cert.notBefore(V_ASN1_UTCTIME, "240501000000Z").notAfter(V_ASN1_UTCTIME, "240809000000Z");
    EXPECT_EQ(CertValidity::of(cert.get(), kStart + 95 * kDay, 30).status(), Status::Expiring);
    EXPECT_EQ(CertValidity::of(cert.get(), kStart + 95 * kDay, 30).daysLeft(), 5);
    EXPECT_EQ(CertValidity::of(cert.get(), kStart + 101 * kDay, 30).status(), Status::Expired);
}

TEST(CertValidity, WithoutReadableDatesThereIsNoStatus) {
    EXPECT_EQ(CertValidity::of(nullptr, kStart, 30).status(), Status::Unknown);
    TestCertificate cert;
    // Too short for a UTCTime, so the end date cannot be read although the start date can.
    cert.notAfter(V_ASN1_UTCTIME, "2408");
    EXPECT_EQ(CertValidity::of(cert.get(), kStart, 30).status(), Status::Unknown);
}

TEST(CertValidity, WarningPeriodComesFromTheSettings) {
    const QTemporaryDir folder;
    // Affects only QSettings objects created afterwards, so it has to come before the first use
    // below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings().remove(QLatin1String(CertValidity::kWarningDaysSetting));
    EXPECT_EQ(CertValidity::warningDays(), 30);
    // A stored 0 is a real choice and is kept. A negative number or a text that is no number falls
    // back to the default of 30.
    for (const auto& [stored, expected] : {std::pair{QVariant(60), 60},
                                           {QVariant(0), 0},
                                           {QVariant(-5), 30},
                                           {QVariant(QStringLiteral("many")), 30}}) {
        QSettings().setValue(QLatin1String(CertValidity::kWarningDaysSetting), stored);
        EXPECT_EQ(CertValidity::warningDays(), expected) << stored.toString().toStdString();
    }
    // Later tests in the same process should find no stored value.
    QSettings().remove(QLatin1String(CertValidity::kWarningDaysSetting));
}

}  // namespace
