/*
 * Collects the officer PIN and a new PIN, checks what can be checked locally and passes both to
 * the unblock function given in initParam. The key facts set there supply the length limits, the
 * texts and the tries count, so initParam has to come before the window is loaded. done is the
 * centre: it keeps the dialog open for errors the user can correct and otherwise closes it,
 * leaving the result in outcome().
 */
#include "ui/ops/UnblockPinController.h"

#include <QDialog>
#include <QRegularExpressionValidator>

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/common/MarkColors.h"
#include "ui/common/PinTriesText.h"
#include "ui_UnblockPin.h"

namespace {

// What the dialog says differs by what the officer PIN is for.
struct PurposeTexts {
    const char* prompt;
    const char* keyDescription;
    const char* doneDescription;
};

PurposeTexts textsFor(UnblockPinController::Purpose purpose) {
    if (purpose == UnblockPinController::Purpose::FirstPin) {
        return {"FirstPin_Prompt", "FirstPin_Key_Desc", "FirstPin_OK_Desc"};
    }
    return {"UnblockPin_Prompt", "UnblockPin_Key_Desc", "UnblockPin_OK_Desc"};
}

// Letters, digits and symbols, as the PIN pad takes them.
QValidator* pinCharacters(QObject* parent) {
    // The range runs from ! to ~, the printable ASCII characters without the space. Each is one
    // byte in UTF-8, so a length counted in characters is also the length in bytes sent.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[!-~]*")), parent);
}

// Overwrites the bytes of a PIN before they are freed.
void wipe(QByteArray& pin) {
    pin.fill('\0');
    pin.clear();
}

}  // namespace

UnblockPinController::UnblockPinController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Defined where the generated form is a complete type, as the unique_ptr needs to delete it.
UnblockPinController::~UnblockPinController() = default;

void UnblockPinController::initParam(const QString& lang, uint32_t slotID, const KeyFacts& key,
                                     Purpose purpose, UnblockFn unblock) {
    setLang(lang);
    setSlotID(slotID);
    m_key = key;
    m_purpose = purpose;
    m_unblock = std::move(unblock);
    // Reset here, so that a dialog cancelled before any attempt does not report the outcome of an
    // earlier use.
    m_outcome = Outcome::Failed;
}

void UnblockPinController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::UnblockPin>();
    m_ui->setupUi(window);
    connect(m_ui->_done, &QPushButton::clicked, this, &UnblockPinController::done);
    connect(m_ui->_cancel, &QPushButton::clicked, this, &UnblockPinController::cancel);
    m_ui->_error->setPalette(MarkColors::marked(MarkColors::Kind::Error, m_ui->_error->palette()));
}

// The length limit and the validator act while the user types. Too short a PIN or a mismatch can
// only be judged on the whole entry, which entryProblem does when OK is pressed.
void UnblockPinController::awakeFromNib() {
    for (QLineEdit* edit : {m_ui->_officerPin, m_ui->_newPin, m_ui->_confirmPin}) {
        edit->setMaxLength(m_key.maxPinLength);
        edit->setValidator(pinCharacters(edit));
    }
    m_ui->_officerPin->setFocus();
    DialogController::awakeFromNib();
}

void UnblockPinController::applyLanguage() {
    const PurposeTexts texts = textsFor(m_purpose);
    window()->setWindowTitle(localized(XOV_KEY("InitPin_Windows_Caption")));
    m_ui->_keyTitle->setText(localized(XOV_KEY("UnblockPin_Key_Title")));
    m_ui->_keyValue->setText(
        localized(XOV_KEY("UnblockPin_Key")).arg(m_key.label, m_key.serialNumber));
    // setText leaves the cursor at the end, which would scroll a long text; this shows its
    // beginning.
    m_ui->_keyValue->setCursorPosition(0);
    m_ui->_prompt->setText(localized(texts.prompt));
    m_ui->_officerPinTitle->setText(localized(XOV_KEY("UnblockPin_Officer_Pin")));
    m_ui->_newPinTitle->setText(localized(XOV_KEY("PAD_NEW_PIN")));
    m_ui->_confirmPinTitle->setText(localized(XOV_KEY("PAD_CONFIRM_PIN")));
    m_ui->_rule->setText(
        localized(XOV_KEY("PAD_PIN_RULE")).arg(m_key.minPinLength).arg(m_key.maxPinLength));
    m_ui->_done->setText(localized(XOV_KEY("OK")));
    m_ui->_cancel->setText(localized(XOV_KEY("Cancel")));
    showOfficerTries();
    // An error already shown is in the former language, so it is dropped and not translated.
    showError(QString());
    ApplyAccessibleTexts(
        {
            {m_ui->_keyValue, nullptr, texts.keyDescription},
            {m_ui->_officerPin, nullptr, XOV_KEY("UnblockPin_Officer_Pin_Desc")},
            {m_ui->_newPin, nullptr, XOV_KEY("UnblockPin_New_Pin_Desc")},
            {m_ui->_confirmPin, nullptr, XOV_KEY("UnblockPin_Confirm_Pin_Desc")},
            {m_ui->_done, nullptr, texts.doneDescription},
            {m_ui->_cancel, nullptr, XOV_KEY("Dialog_Cancel_Desc")},
        },
        lang());
}

void UnblockPinController::showOfficerTries() {
    m_ui->_officerTries->setText(
        localized(XOV_KEY("UnblockPin_Officer_Tries"))
            .arg(PinTriesText::of(static_cast<uint8_t>(m_key.officerTries), lang())));
}

// An empty text hides the line, which is how applyLanguage clears it.
void UnblockPinController::showError(const QString& text) {
    m_ui->_error->setText(text);
    m_ui->_error->setVisible(!text.isEmpty());
}

// The checks run in order and stop at the first problem. With limits of 6 and 8, a new PIN of 5
// characters gives the length error even if the confirmation differs too; the two are compared
// only once the length fits. The officer PIN just has to be non-empty here, since only the unblock
// function can tell whether it is right.
QString UnblockPinController::entryProblem() const {
    if (m_ui->_officerPin->text().isEmpty()) {
        return localized(XOV_KEY("UnblockPin_Err_Officer_Empty"));
    }
    const qsizetype length = m_ui->_newPin->text().size();
    if (length < m_key.minPinLength || length > m_key.maxPinLength) {
        return localized(XOV_KEY("PAD_ERR_PIN_LENGTH"))
            .arg(m_key.minPinLength)
            .arg(m_key.maxPinLength);
    }
    if (m_ui->_newPin->text() != m_ui->_confirmPin->text()) {
        return localized(XOV_KEY("PAD_ERR_PIN_MISMATCH"));
    }
    return {};
}

void UnblockPinController::done() {
    // Without a loaded form there are no entries to read.
    if (!m_ui) {
        return;
    }
    if (const QString problem = entryProblem(); !problem.isEmpty()) {
        showError(problem);
        return;
    }
    QByteArray officerPin = m_ui->_officerPin->text().toUtf8();
    QByteArray newPin = m_ui->_newPin->text().toUtf8();
    const Attempt attempt = m_unblock(officerPin, newPin);
    // Both byte arrays are overwritten before the outcome is looked at, so each of the returns
    // below is covered.
    wipe(officerPin);
    wipe(newPin);
    m_outcome = attempt.outcome;
    if (attempt.outcome == Outcome::WrongOfficerPin) {
        // The new count is stored as well as shown, so a later applyLanguage repeats it: after a
        // fall from 3 to 2, the tries line keeps saying 2.
        m_key.officerTries = attempt.officerTries;
        showOfficerTries();
        // A token that tells no count gets the plain message; the tries line says the rest.
        showError(PinTriesText::countKnown()
                      ? localized(XOV_KEY("UnblockPin_Err_Officer_Wrong")).arg(attempt.officerTries)
                      : localized(XOV_KEY("UnblockPin_Err_Officer_Wrong_NoCount")));
        // Only the officer PIN is cleared; the new PIN and its confirmation stay for the next try.
        m_ui->_officerPin->clear();
        m_ui->_officerPin->setFocus();
        return;
    }
    if (attempt.outcome == Outcome::NewPinRefused) {
        showError(localized(XOV_KEY("UnblockPin_Err_New_Pin_Refused")));
        // Here the officer PIN stays and both new entries go, so the user has to choose and
        // confirm another PIN.
        m_ui->_newPin->clear();
        m_ui->_confirmPin->clear();
        m_ui->_newPin->setFocus();
        return;
    }
    // Reached for Unblocked, OfficerBlocked and Failed, where another entry in this dialog is not
    // offered; the caller tells them apart through outcome().
    DialogController::done();
}
