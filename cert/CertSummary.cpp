/*
 * Decodes a certificate once, copies out its texts and dates and frees it on return, so a summary
 * holds no OpenSSL object. validity() later judges the stored dates against whatever moment it is
 * given.
 */
#include "cert/CertSummary.h"

#include <climits>

#include "cert/ASN1_TIME_get.h"
#include "cert/CertDisplayFields.h"
#include "cert/X509Ptr.h"

CertSummary CertSummary::fromDer(const std::uint8_t* der, std::size_t length) {
    CertSummary summary;
    // The decoder takes an int; without this test a length of 2^32 + 5 would be narrowed to 5.
    if (length > INT_MAX) {
        return summary;
    }
    const X509Ptr cert(CertDisplayFields::parseCertData(der, static_cast<int>(length)));
    if (!cert) {
        return summary;
    }
    summary.m_decoded = true;
    summary.m_subject = CertDisplayFields::getSubject(cert.get());
    summary.m_issuer = CertDisplayFields::getIssuer(cert.get());
    summary.m_startTime = CertDisplayFields::getStartTime(cert.get());
    summary.m_endTime = CertDisplayFields::getEndTime(cert.get());
    // A failed conversion returns 0, which is also the valid time 1970-01-01, so only these codes
    // tell the two apart.
    int notBeforeError = ASN1_TIME_OK;
    int notAfterError = ASN1_TIME_OK;
    summary.m_notBefore =
        static_cast<std::time_t>(ASN1_TIME_get(X509_get0_notBefore(cert.get()), &notBeforeError));
    summary.m_notAfter =
        static_cast<std::time_t>(ASN1_TIME_get(X509_get0_notAfter(cert.get()), &notAfterError));
    summary.m_datesDecoded = notBeforeError == ASN1_TIME_OK && notAfterError == ASN1_TIME_OK;
    return summary;
}

CertValidity CertSummary::validity(std::time_t now, int warningDays) const {
    if (!m_datesDecoded) {
        return CertValidity::of(nullptr, now, warningDays);
    }
    return CertValidity::of(m_notBefore, m_notAfter, now, warningDays);
}
