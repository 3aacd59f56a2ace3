/*
 * Turns a certificate's validity into a colour, an icon and a tooltip for views and dialog fields.
 * The constructors take the state and the texts of both dates once, from the certificate or from
 * its summary, so a mark that is kept does not change as time passes. color(), icon() and
 * toolTip() read that stored state and give an empty value when there is no mark. apply() depends
 * on this: the same call marks a field or clears an earlier mark.
 */
#include "ui/common/CertValidityMark.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "cert/CertDisplayFields.h"
#include "cert/CertSummary.h"
#include "contract/XOVLocalized.h"
#include "ui/common/MarkColors.h"
#include "ui/common/TokenWords.h"

CertValidityMark CertValidityMark::now(const X509* cert) {
    return CertValidityMark(cert, std::time(nullptr), CertValidity::warningDays());
}

CertValidityMark::CertValidityMark(const X509* cert, std::time_t now, int warningDays)
    : m_validity(CertValidity::of(cert, now, warningDays)),
      m_startTime(CertDisplayFields::getStartTime(cert)),
      m_endTime(CertDisplayFields::getEndTime(cert)) {}

CertValidityMark CertValidityMark::now(const CertSummary& summary) {
    return CertValidityMark(summary, std::time(nullptr), CertValidity::warningDays());
}

CertValidityMark::CertValidityMark(const CertSummary& summary, std::time_t now, int warningDays)
    : m_validity(summary.validity(now, warningDays)),
      m_startTime(summary.startTime()),
      m_endTime(summary.endTime()) {}

// Unknown counts as unmarked just like Valid, so a certificate whose validity could not be told
// shows no warning.
bool CertValidityMark::isMarked() const {
    return status() != CertValidity::Status::Valid && status() != CertValidity::Status::Unknown;
}

QColor CertValidityMark::color() const {
    // Marks are drawn on the background of views and fields.
    const QColor background = QApplication::palette().color(QPalette::Base);
    switch (status()) {
        case CertValidity::Status::Expired:
        case CertValidity::Status::NotYetValid:
            return MarkColors::forBackground(MarkColors::Kind::Error, background);
        case CertValidity::Status::Expiring:
            return MarkColors::forBackground(MarkColors::Kind::Warning, background);
        default:
            return {};
    }
}

QIcon CertValidityMark::icon() const {
    if (!isMarked()) {
        return {};
    }
    const bool expiring = status() == CertValidity::Status::Expiring;
    return QApplication::style()->standardIcon(expiring ? QStyle::SP_MessageBoxWarning
                                                        : QStyle::SP_MessageBoxCritical);
}

QString CertValidityMark::toolTip(const QString& lang) const {
    const auto text = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    switch (status()) {
        case CertValidity::Status::Expired:
            return text("STR_ID_CERT_EXPIRED").arg(m_endTime);
        case CertValidity::Status::NotYetValid:
            return text("STR_ID_CERT_NOT_YET_VALID").arg(m_startTime);
        case CertValidity::Status::Expiring:
            return text("STR_ID_CERT_EXPIRING_IN")
                .arg(remainingText(m_validity.spokenDaysLeft(), lang), m_endTime);
        default:
            return {};
    }
}

// Zero and negative counts both read as today, and 1 has a text of its own without a number; from
// 2 on the count is filled in.
QString CertValidityMark::remainingText(int spokenDays, const QString& lang) {
    const auto text = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    if (spokenDays <= 0) {
        return text("STR_ID_REMAIN_TODAY");
    }
    return spokenDays == 1 ? text("STR_ID_REMAIN_ONE_DAY")
                           : text("STR_ID_REMAIN_DAYS").arg(spokenDays);
}

void CertValidityMark::apply(QWidget* field, const QString& lang) const {
    QPalette palette = field->palette();
    const QColor mark = color();
    // The unmarked colour comes from the application's palette for this widget, since the field's
    // own palette may still hold the colour of an earlier apply().
    const QColor text = mark.isValid() ? mark : QApplication::palette(field).color(QPalette::Text);
    // Line edits draw with Text, labels with WindowText; setting both lets either serve as the
    // field.
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    field->setPalette(palette);
    field->setToolTip(toolTip(lang));
}
