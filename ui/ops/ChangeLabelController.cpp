/*
 * Runs the label dialog from the stored start values to an accepted label. The validator limits
 * what the field takes while the user edits, and its refusals reach showRefusedInput through the
 * field's signals; done() then checks the whole text again before it sets the label. Both ways
 * report through showProblem, which keeps the text key of the last problem.
 */
#include "ui/ops/ChangeLabelController.h"

#include <QDialog>

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/ops/XOVTextFieldValidator.h"
#include "ui/ops/ui_ChangeLabel.h"

namespace {

// The text key that says why label is refused, or null when it is taken.
const char* problemOf(const QString& label) {
    // Tested before blanks, so a label that fails both tests is reported for its control
    // character.
    if (XOVTextFieldFormatter::holdsControlCharacter(label)) {
        return XOV_KEY("ChangeLabel_Windows_Control");
    }
    if (label.trimmed().isEmpty()) {
        return XOV_KEY("ChangeLabel_Windows_Blank");
    }
    return nullptr;
}

}  // namespace

ChangeLabelController::ChangeLabelController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

ChangeLabelController::~ChangeLabelController() = default;

// Only stores the values, so it must run before awakeFromNib fills the field and applyLanguage
// shows the key's name.
void ChangeLabelController::initParam(const QString& lang, uint32_t slotID, const QString& label,
                                      const QString& keyName) {
    setLang(lang);
    setSlotID(slotID);
    _defautLabel = label;
    _keyName = keyName;
}

void ChangeLabelController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::ChangeLabel>();
    m_ui->setupUi(window);
    connect(m_ui->_done, &QPushButton::clicked, this, &ChangeLabelController::done);
    connect(m_ui->_cancel, &QPushButton::clicked, this, &ChangeLabelController::cancel);
    connect(m_ui->_labelValue, &QLineEdit::inputRejected, this,
            &ChangeLabelController::showRefusedInput);
    // A paste cut to the limit takes its head without a word otherwise.
    connect(m_ui->_labelValue, &QLineEdit::textChanged, this,
            &ChangeLabelController::showRefusedInput);
}

// Needs the widgets that loadInterface creates. Both limits apply together: ten characters of
// three UTF-8 bytes take 30 bytes and fit, while ten of four bytes would take 40 and exceed the
// 32.
void ChangeLabelController::awakeFromNib() {
    XOVTextFieldFormatter formatter;
    formatter.setMaximumLength(kMaxLabelLength);
    formatter.setMaximumSize(kMaxLabelSize);
    _textFormatter = new XOVTextFieldValidator(formatter, m_ui->_labelValue);
    // The validator must be assigned by now, since a change of the field's text calls
    // showRefusedInput, which uses it.
    _textFormatter->showText(_defautLabel);
    DialogController::awakeFromNib();
}

void ChangeLabelController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("ChangeLabel_Windows_Caption")));
    m_ui->_keyName->setText(_keyName);
    m_ui->_labelProperty->setText(localized(XOV_KEY("ChangeLabel_Windows_New_Label")));
    m_ui->_labelLimit->setText(localized(XOV_KEY("ChangeLabel_Windows_Limit")));
    // The key is kept rather than the text, so a message already given can be put into the new
    // language.
    if (_problem != nullptr) {
        m_ui->_labelProblem->setText(localized(_problem));
    }
    m_ui->_done->setText(localized(XOV_KEY("ChangeLabel_Windows_OK")));
    m_ui->_cancel->setText(localized(XOV_KEY("ChangeLabel_Windows_Cancel")));
    ApplyAccessibleTexts(
        {
            {m_ui->_labelValue, nullptr, XOV_KEY("ChangeLabel_Windows_New_Label_Desc")},
            {m_ui->_done, nullptr, XOV_KEY("ChangeLabel_Windows_OK_Desc")},
            {m_ui->_cancel, nullptr, XOV_KEY("Dialog_Cancel_Desc")},
        },
        lang());
}

void ChangeLabelController::done() {
    if (!m_ui) {
        return;
    }
    if (m_ui->_labelValue->text().isEmpty()) {
        // A refused edit has said why the field is still empty.
        if (_problem == nullptr) {
            showProblem(XOV_KEY("ChangeLabel_Windows_Empty"));
        }
        return;
    }
    // Blanks around a label only push it out of place in the key box.
    const QString label = m_ui->_labelValue->text().trimmed();
    // The text is checked untrimmed, because trimming would drop a tab or line break at either end
    // before it could be refused.
    if (const char* problem = problemOf(m_ui->_labelValue->text())) {
        showProblem(problem);
        return;
    }
    // Reached only by an accepted text, so a refused OK leaves label() as it was; " abc " is
    // stored as "abc".
    _label = label;
    DialogController::done();
}

void ChangeLabelController::showProblem(const char* key) {
    _problem = key;
    m_ui->_labelProblem->setText(localized(key));
    m_ui->_labelProblem->show();
}

void ChangeLabelController::showRefusedInput() {
    // An edit that was both refused for a control character and cut is explained by the control
    // character.
    if (_textFormatter->refusedControlCharacter()) {
        showProblem(XOV_KEY("ChangeLabel_Windows_Control"));
    } else if (_textFormatter->keptToTheLimits()) {
        showProblem(XOV_KEY("ChangeLabel_Windows_Cut"));
    }
}
