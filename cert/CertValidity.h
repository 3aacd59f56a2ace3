// Where a certificate stands in its validity period at a given moment, so that a holder sees
// an expired or soon expiring certificate before a bank login fails with it.
#pragma once

#include <openssl/x509.h>

#include <ctime>

class CertValidity {
public:
    enum class Status {
        Unknown,  // no certificate, or its dates do not decode
        Valid,
        Expiring,  // valid, and ends within the warning period
        Expired,
        NotYetValid,
    };

    static constexpr int kDefaultWarningDays = 30;
    // The settings key of the warning period in days.
    static constexpr const char* kWarningDaysSetting = "CertExpiryWarningDays";

    // The warning period from the settings; the default when unset or not a number >= 0.
    static int warningDays();

    // At `now`, with a warning period of `warningDays`.
    static CertValidity of(const X509* cert, std::time_t now, int warningDays);
    static CertValidity of(std::time_t notBefore, std::time_t notAfter, std::time_t now,
                           int warningDays);

    Status status() const { return m_status; }
    // Whole days until the end, a started day counting as one; 0 once it has ended.
    int daysLeft() const { return m_daysLeft; }
    // The days left as said to a holder: 0 when less than a day is left, else the nearest
    // whole number of days.
    int spokenDaysLeft() const { return m_spokenDaysLeft; }
    // The next moment the status changes; 0 when it never will again (or is unknown).
    std::time_t nextChange() const { return m_nextChange; }

private:
    CertValidity(Status status, int daysLeft, int spokenDaysLeft = 0, std::time_t nextChange = 0)
        : m_status(status),
          m_daysLeft(daysLeft),
          m_spokenDaysLeft(spokenDaysLeft),
          m_nextChange(nextChange) {}

    Status m_status;
    int m_daysLeft;
    int m_spokenDaysLeft;
    std::time_t m_nextChange;
};
