// The dialog that asks for a key's new label, naming the key. The field starts with the
// current label, shown in full, and keeps edits to 10 characters and 32 bytes of UTF-8
// without control characters. OK with an empty field does nothing; a label the key would
// refuse or of blanks only keeps the dialog open and says why.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "ui/common/DialogController.h"

class XOVTextFieldValidator;

namespace Ui {
class ChangeLabel;
}

class ChangeLabelController : public DialogController {
    Q_OBJECT

public:
    static constexpr int kMaxLabelLength = 10;
    static constexpr int kMaxLabelSize = 32;

    explicit ChangeLabelController(QWidget* parentWindow);
    ~ChangeLabelController() override;

    // keyName names the key in the dialog's language.
    void initParam(const QString& lang, uint32_t slotID, const QString& label,
                   const QString& keyName);
    QString windowNibName() const override { return QStringLiteral("ChangeLabel"); }

    // Takes the field's text as the label, unless the field is empty.
    void done() override;
    // The label entered; set by OK.
    const QString& label() const { return _label; }
    const QString& defautLabel() const { return _defautLabel; }

protected:
    void loadInterface(QDialog* window) override;
    void awakeFromNib() override;
    void applyLanguage() override;

private:
    void showProblem(const char* key);
    void showRefusedInput();

    std::unique_ptr<Ui::ChangeLabel> m_ui;
    QString _defautLabel;
    QString _label;
    QString _keyName;
    const char* _problem = nullptr;
    XOVTextFieldValidator* _textFormatter = nullptr;
};
