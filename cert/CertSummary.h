// What the key tree and the certificate table show of a certificate: the subject and issuer
// common names, the validity texts, and the validity dates for the expiry mark. Made once,
// where the key list is loaded, so that the window never decodes a certificate to show it.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "cert/CertValidity.h"

class CertSummary {
public:
    // Not decoded: null texts and an unknown validity.
    CertSummary() = default;

    // From DER bytes; not decoded when they do not decode as a certificate.
    static CertSummary fromDer(const std::uint8_t* der, std::size_t length);

    bool isDecoded() const { return m_decoded; }
    const QString& subject() const { return m_subject; }
    const QString& issuer() const { return m_issuer; }
    const QString& startTime() const { return m_startTime; }
    const QString& endTime() const { return m_endTime; }
    // Unknown when not decoded or the dates did not decode.
    CertValidity validity(std::time_t now, int warningDays) const;

private:
    bool m_decoded = false;
    bool m_datesDecoded = false;
    QString m_subject;
    QString m_issuer;
    QString m_startTime;
    QString m_endTime;
    std::time_t m_notBefore = 0;
    std::time_t m_notAfter = 0;
};
