// How a certificate's validity shows in the certificate table and the certificate dialogs:
// a colour, an icon and a tooltip that says why, for a certificate that has expired, is not
// yet valid or ends within the warning period. A valid certificate carries no mark.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <ctime>

#include "cert/CertValidity.h"

class CertSummary;

class QWidget;

class CertValidityMark {
public:
    // The certificate's mark now, with the warning period of the settings.
    static CertValidityMark now(const X509* cert);
    CertValidityMark(const X509* cert, std::time_t now, int warningDays);
    // From a certificate summed up as it was loaded.
    static CertValidityMark now(const CertSummary& summary);
    CertValidityMark(const CertSummary& summary, std::time_t now, int warningDays);

    CertValidity::Status status() const { return m_validity.status(); }
    const CertValidity& validity() const { return m_validity; }
    // The remaining time of CertValidity::spokenDaysLeft: "today, in less than a day", "in 1
    // day", "in 2 days".
    static QString remainingText(int spokenDays, const QString& lang);
    bool isMarked() const;
    // Invalid (the view's own colour) without a mark.
    QColor color() const;
    // Null without a mark.
    QIcon icon() const;
    // Empty without a mark.
    QString toolTip(const QString& lang) const;
    // Gives a dialog's value field the colour and tooltip (or takes them away).
    void apply(QWidget* field, const QString& lang) const;

private:
    CertValidity m_validity;
    QString m_startTime;
    QString m_endTime;
};
