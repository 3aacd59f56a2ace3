// The status check window of one key: the key's name, the verdict list (item, finding, what
// to do, with an icon for its weight) and, when key pairs without a certificate were found,
// a Clean Up button. Clean Up closes the window; the caller then runs the clearing.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "ui/common/DialogController.h"
#include "ui/tools/KeyStatusCheck.h"

namespace Ui {
class KeyStatusWindow;
}

class KeyStatusWindowController : public DialogController {
    Q_OBJECT

public:
    explicit KeyStatusWindowController(QWidget* parentWindow);
    ~KeyStatusWindowController() override;

    // keyName: the key's label and serial number as the window shows them.
    void initParam(const QString& lang, uint32_t slotID, const QString& keyName,
                   std::vector<KeyStatusCheck::Finding> findings, bool offerCleanUp);
    QString windowNibName() const override { return QStringLiteral("KeyStatusWindow"); }

    // Whether the window was left with Clean Up.
    bool cleanUpChosen() const { return m_cleanUpChosen; }

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;

private:
    void chooseCleanUp();

    std::unique_ptr<Ui::KeyStatusWindow> m_ui;
    QString m_keyName;
    std::vector<KeyStatusCheck::Finding> m_findings;
    bool m_offerCleanUp = false;
    bool m_cleanUpChosen = false;
};
