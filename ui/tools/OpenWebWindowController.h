// The quick-login dialog: "open the bank's site" or not for the chosen key, with a tip, OK
// and Cancel. Pulling any key closes it as cancelled.
#pragma once

#include <memory>

#include "ui/common/DialogController.h"

namespace Ui {
class OpenWebWindowController;
}

class OpenWebWindowController : public DialogController {
    Q_OBJECT

public:
    explicit OpenWebWindowController(QWidget* parentWindow);
    ~OpenWebWindowController() override;

    // The language and the key's current flag (1 open, 0 not), before the window exists.
    void initParam(const QString& lang, char webFlag);
    QString windowNibName() const override { return QStringLiteral("OpenWebWindowController"); }

    // The choice: after OK, 1 when "open" was chosen, else 0.
    char bWebFlag() const { return m_bWebFlag; }

    // Any key was pulled: closes the dialog as cancelled (on the main thread).
    void deviceRemoveCloseWindow();

protected:
    void loadInterface(QDialog* window) override;
    void awakeFromNib() override;
    void applyLanguage() override;

private:
    // OK: takes the matrix's choice into bWebFlag, then done.
    void takeChoiceAndClose();

    std::unique_ptr<Ui::OpenWebWindowController> m_ui;
    char m_bWebFlag = 0;
};
