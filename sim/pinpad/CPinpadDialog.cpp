#include "sim/pinpad/CPinpadDialog.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "contract/XOVLocalized.h"

namespace {

const char* TitleKey(CPinpadDialog::Mode mode) {
    switch (mode) {
        case CPinpadDialog::Mode::Verify:
            return XOV_KEY("STR_ID_VERIFYPIN");
        case CPinpadDialog::Mode::Set:
            return XOV_KEY("STR_ID_SETPIN");
        // Change leaves the switch for the last return, so the function also has an answer for a
        // value outside the enum.
        case CPinpadDialog::Mode::Change:
            break;
    }
    return XOV_KEY("STR_ID_CHANGEPIN");
}

// Overwrites the characters the line edit holds before letting it go of them; setText also
// drops the edit's undo history, which keeps typed characters too.
void WipeEdit(QLineEdit* edit) {
    if (edit == nullptr) {
        return;
    }
    // The copy shares its characters with the edit, and constData() does not detach it, so the
    // writes below reach the edit's own text; data() would detach and wipe just the copy. The
    // volatile pointer keeps the compiler from dropping writes that nothing reads back.
    const QString shared = edit->text();
    volatile char16_t* chars =
        reinterpret_cast<volatile char16_t*>(const_cast<QChar*>(shared.constData()));
    for (qsizetype i = 0; i < shared.size(); ++i) {
        chars[i] = u'\0';
    }
    edit->setText(QString());
}

}  // namespace

CPinpadDialog::CPinpadDialog(Mode mode, const QString& lang, const Request& request,
                             QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_lang(lang),
      m_minPinLength(request.minPinLength),
      m_maxPinLength(request.maxPinLength) {
    setWindowTitle(Text(TitleKey(mode)));
    setWindowModality(Qt::ApplicationModal);
    // The dialog grows with a shown error instead of squeezing the PIN fields.
    (new QVBoxLayout(this))->setSizeConstraint(QLayout::SetMinimumSize);
    if (!request.keyName.isEmpty()) {
        AddNote(request.keyName, "labelKey")->setProperty("showsKeyData", true);
    }
    if (!request.purpose.isEmpty()) {
        AddNote(request.purpose, "labelPurpose");
    }
    if (!request.mustChange.isEmpty()) {
        AddNote(request.mustChange, "labelMustChange");
    }
    if (mode != Mode::Verify) {
        AddNote(PinRule(), "labelRule");
    }
    auto* form = new QFormLayout;
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    if (mode != Mode::Set) {
        m_editCurrent =
            AddPinEdit(form, mode == Mode::Verify ? XOV_KEY("PAD_PIN") : XOV_KEY("PAD_OLD_PIN"),
                       "editCurrentPin");
    }
    if (mode != Mode::Verify) {
        m_editNew = AddPinEdit(form, XOV_KEY("PAD_NEW_PIN"), "editNewPin");
        m_editConfirm = AddPinEdit(form, XOV_KEY("PAD_CONFIRM_PIN"), "editConfirmPin");
    }
    AddNote(request.tries, "labelRemainTries");
    m_labelError = AddNote(QString(), "labelError");
    // The theme's own text colour, readable on light and dark themes; bold sets it apart.
    QFont bold = m_labelError->font();
    bold.setBold(true);
    m_labelError->setFont(bold);
    m_labelError->hide();
    AddButtons();
}

void CPinpadDialog::done(int result) {
    WipeEdit(m_editCurrent);
    WipeEdit(m_editNew);
    WipeEdit(m_editConfirm);
    // After acceptance the caller still has to read CurrentPin() and NewPin(), so the buffers are
    // kept then and wiped on any other result.
    if (result != Accepted) {
        ClearPins();
    }
    QDialog::done(result);
}

QString CPinpadDialog::Text(const char* key) const {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), m_lang);
}

QString CPinpadDialog::PinRule() const {
    return Text(XOV_KEY("PAD_PIN_RULE")).arg(m_minPinLength).arg(m_maxPinLength);
}

QLabel* CPinpadDialog::AddNote(const QString& text, const char* objectName) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(objectName));
    // The key name and purpose come from the caller; as plain text, a name such as "<b>" is shown
    // as it is and not taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout()->addWidget(label);
    return label;
}

QLineEdit* CPinpadDialog::AddPinEdit(QFormLayout* form, const char* labelKey,
                                     const char* objectName) {
    static const QRegularExpression printableAscii(QStringLiteral("[\\x21-\\x7E]*"));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(objectName));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(m_maxPinLength);
    edit->setValidator(new QRegularExpressionValidator(printableAscii, edit));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Named by its row's label; the rule is what a screen reader adds about it.
    edit->setAccessibleDescription(PinRule());
    form->addRow(Text(labelKey), edit);
    return edit;
}

void CPinpadDialog::AddButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(Text(XOV_KEY("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(XOV_KEY("Cancel")));
    // Connected to TryAccept() and not to accept(), so that a broken rule can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPinpadDialog::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

void CPinpadDialog::TryAccept() {
    const QString error = BrokenRule();
    if (error.isEmpty()) {
        // The confirmation has served its purpose once it matched; the caller reads the other two
        // buffers.
        m_confirmPin.Clear();
        accept();
    } else {
        Reask(error);
    }
}

QString CPinpadDialog::BrokenRule() {
    if (m_editCurrent != nullptr &&
        (!m_currentPin.Assign(m_editCurrent->text()) || m_currentPin.Length() == 0)) {
        return Text(XOV_KEY("PAD_ERR_PIN_EMPTY"));
    }
    if (m_editNew == nullptr) {
        return QString();
    }
    const bool newTaken = m_newPin.Assign(m_editNew->text());
    const bool confirmTaken = m_confirmPin.Assign(m_editConfirm->text());
    if (!newTaken || m_newPin.Length() < static_cast<uint32_t>(m_minPinLength) ||
        m_newPin.Length() > static_cast<uint32_t>(m_maxPinLength)) {
        return Text(XOV_KEY("PAD_ERR_PIN_LENGTH")).arg(m_minPinLength).arg(m_maxPinLength);
    }
    if (!confirmTaken || !m_newPin.Equals(m_confirmPin)) {
        return Text(XOV_KEY("PAD_ERR_PIN_MISMATCH"));
    }
    if (m_mode == Mode::Change && m_newPin.Equals(m_currentPin)) {
        return Text(XOV_KEY("PAD_ERR_PIN_SAME"));
    }
    return QString();
}

// Both new entries are asked again, since either of them may be the mistyped one.
void CPinpadDialog::Reask(const QString& error) {
    ClearPins();
    m_labelError->setText(error);
    m_labelError->show();
    WipeEdit(m_editNew);
    WipeEdit(m_editConfirm);
    // The current PIN is not wiped on a broken rule, so the focus goes to it when it is empty and
    // otherwise to the new PIN. Verify has no new field and falls back to the current one; each
    // mode creates at least one of the two, so first is not null.
    QLineEdit* first = m_editCurrent != nullptr && m_editCurrent->text().isEmpty()
                           ? m_editCurrent
                           : (m_editNew != nullptr ? m_editNew : m_editCurrent);
    AnnounceError(first, error);
    first->setFocus();
}

// A screen reader says the error: as an alert, and as the description of the field that
// gets the focus, which it reads on arrival.
void CPinpadDialog::AnnounceError(QLineEdit* field, const QString& error) {
    const QString rule = PinRule();
    for (QLineEdit* edit : {m_editCurrent, m_editNew, m_editConfirm}) {
        if (edit != nullptr) {
            // The other fields go back to the bare rule, or they would still read out the error of
            // an earlier try.
            edit->setAccessibleDescription(edit == field ? error + QLatin1Char(' ') + rule : rule);
        }
    }
    m_labelError->setAccessibleName(error);
    QAccessibleEvent alert(m_labelError, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void CPinpadDialog::ClearPins() {
    m_currentPin.Clear();
    m_newPin.Clear();
    m_confirmPin.Clear();
}
