/*
 * Places a moment in a certificate's validity period and works out the days left and when the
 * status will next change. The certificate overload decodes the two dates and passes them to the
 * overload that does the arithmetic.
 */
#include "cert/CertValidity.h"

#include <QSettings>

#include "cert/ASN1_TIME_get.h"

int CertValidity::warningDays() {
    bool isNumber = false;
    const int days = QSettings().value(QLatin1String(kWarningDaysSetting)).toInt(&isNumber);
    return isNumber && days >= 0 ? days : kDefaultWarningDays;
}

CertValidity CertValidity::of(const X509* cert, std::time_t now, int warningDays) {
    if (cert == nullptr) {
        return {Status::Unknown, 0};
    }
    int notBeforeError = ASN1_TIME_OK;
    int notAfterError = ASN1_TIME_OK;
    const std::int64_t notBefore = ASN1_TIME_get(X509_get0_notBefore(cert), &notBeforeError);
    const std::int64_t notAfter = ASN1_TIME_get(X509_get0_notAfter(cert), &notAfterError);
    if (notBeforeError != ASN1_TIME_OK || notAfterError != ASN1_TIME_OK) {
        return {Status::Unknown, 0};
    }
    return of(static_cast<std::time_t>(notBefore), static_cast<std::time_t>(notAfter), now,
              warningDays);
}

CertValidity CertValidity::of(std::time_t notBefore, std::time_t notAfter, std::time_t now,
                              int warningDays) {
    // The second notAfter itself still counts as valid, so the remaining time below is never
    // negative.
    if (now > notAfter) {
        return {Status::Expired, 0};
    }
    const std::time_t remaining = notAfter - now;
    // Rounds up: 86401 seconds left make 2 days, 1 second makes 1.
    const int daysLeft = static_cast<int>((remaining + kSecondsPerDay - 1) / kSecondsPerDay);
    // Rounds to the nearest day, with half a day going up: 129600 seconds give 2, 129599 give 1.
    const int spokenDaysLeft =
        remaining < kSecondsPerDay
            ? 0
            : static_cast<int>((remaining + kSecondsPerDay / 2) / kSecondsPerDay);
    // The end is passed one second after notAfter; the warning period starts where the days
    // left reach it.
    const std::time_t expiry = notAfter + 1;
    const std::time_t warningStart =
        notAfter - static_cast<std::time_t>(warningDays) * kSecondsPerDay;
    // Tested before the warning period, so a short certificate that has not started is not
    // reported as expiring.
    if (now < notBefore) {
        return {Status::NotYetValid, daysLeft, spokenDaysLeft, notBefore};
    }
    if (daysLeft <= warningDays) {
        return {Status::Expiring, daysLeft, spokenDaysLeft, expiry};
    }
    // Here more than warningDays whole days remain, so warningStart is still ahead of now.
    return {Status::Valid, daysLeft, spokenDaysLeft, warningStart};
}
