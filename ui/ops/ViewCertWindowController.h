// The certificate dialog for a certificate the platform viewer does not cover (SM2): issuer,
// owner, distinguished name and validity in five rows.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "ui/common/CertValidityMark.h"
#include "ui/common/DialogController.h"

namespace Ui {
class ViewCertWindowController;
}

class ViewCertWindowController : public DialogController {
    Q_OBJECT

public:
    explicit ViewCertWindowController(QWidget* parentWindow);
    ~ViewCertWindowController() override;

    // Empty values are shown as the "cannot be read" text.
    void initParam(const QString& lang, const QString& ower, const QString& issure,
                   const QString& startTime, const QString& endTime, const QString& dn);
    // The certificate's validity mark, carried by the "valid to" field.
    void setValidityMark(const CertValidityMark& mark) { m_mark = mark; }
    QString windowNibName() const override { return QStringLiteral("ViewCertWindowController"); }

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;

private:
    QString valueText(const QString& value) const;

    std::unique_ptr<Ui::ViewCertWindowController> m_ui;
    QString _Ower;
    QString _dn;
    QString _Issure;
    QString _StartTime;
    QString _EndTime;
    std::optional<CertValidityMark> m_mark;
};
