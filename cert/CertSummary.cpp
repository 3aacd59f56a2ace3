/*
 * Builds the display texts and dates of a certificate once from its DER bytes, then answers
 * validity questions from the stored dates. Names and times are taken from a temporary
 * CertOutline, so everything kept is copied or converted before it goes away.
 */
#include "cert/CertSummary.h"

#include <optional>

#include "cert/ASN1_TIME_get.h"
#include "cert/CertOutline.h"
#include "cert/iOSCertificationUtils.h"

CertSummary CertSummary::fromDer(const std::uint8_t* der, std::size_t length) {
    CertSummary summary;
    const std::optional<CertOutline> outline = CertOutline::fromDer(der, length);
    if (!outline) {
        return summary;
    }
    summary.m_decoded = true;
    summary.m_subject = iOSCertificationUtils::commonName(outline->subject());
    summary.m_issuer = iOSCertificationUtils::commonName(outline->issuer());
    // A time that does not convert shows as the epoch, as the certificate view shows it.
    int notBeforeError = ASN1_TIME_OK;
    // Kept apart from the first code because ASN1_TIME_get resets the code it is given, which
    // would hide a failed start date.
    int notAfterError = ASN1_TIME_OK;
    summary.m_notBefore =
        static_cast<std::time_t>(ASN1_TIME_get(outline->notBefore(), &notBeforeError));
    summary.m_notAfter =
        static_cast<std::time_t>(ASN1_TIME_get(outline->notAfter(), &notAfterError));
    summary.m_startTime = iOSCertificationUtils::dateInFormat(
        summary.m_notBefore, iOSCertificationUtils::kDisplayDateFormat);
    summary.m_endTime = iOSCertificationUtils::dateInFormat(
        summary.m_notAfter, iOSCertificationUtils::kDisplayDateFormat);
    // One bad date is enough to make the validity unknown, though the names and both texts are
    // kept.
    summary.m_datesDecoded = notBeforeError == ASN1_TIME_OK && notAfterError == ASN1_TIME_OK;
    return summary;
}

CertValidity CertSummary::validity(std::time_t now, int warningDays) const {
    if (!m_datesDecoded) {
        return CertValidity::of(nullptr, now, warningDays);
    }
    return CertValidity::of(m_notBefore, m_notAfter, now, warningDays);
}
