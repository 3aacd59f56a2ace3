// The warning before a certificate is deleted: OK goes on, anything else stops.
#pragma once

#include <memory>

#include "ui/common/DialogController.h"

namespace Ui {
class DeleteCertWarningWindowController;
}

class DeleteCertWarningWindowController : public DialogController {
    Q_OBJECT

public:
    explicit DeleteCertWarningWindowController(QWidget* parentWindow);
    ~DeleteCertWarningWindowController() override;

    // The key and the certificate the warning is about, shown above the warning.
    void setCertificateText(const QString& text);

    QString windowNibName() const override {
        return QStringLiteral("DeleteCertWarningWindowController");
    }

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;
    // Cancel, every time: the way on deletes a certificate.
    QWidget* initialFocus() const override;

private:
    std::unique_ptr<Ui::DeleteCertWarningWindowController> m_ui;
};
