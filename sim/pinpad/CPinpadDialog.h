// The PIN pad's entry dialog for one operation: the PIN to verify, a first PIN with its
// confirmation, or the current PIN with a new one and its confirmation. The pad's PIN rules
// are checked here and a rule broken re-asks inside the dialog; the entries are wiped
// whenever the dialog closes.
#pragma once

#include <QDialog>
#include <QString>

#include "sim/pinpad/CPinBuffer.h"

class QFormLayout;
class QLabel;
class QLineEdit;

class CPinpadDialog : public QDialog {
public:
    enum class Mode { Verify, Set, Change };

    static constexpr int kMinPinLength = 6;
    static constexpr int kMaxPinLength = static_cast<int>(CPinBuffer::kCapacity);

    // keyName, purpose: the key the PIN goes to and what it is for, in lang; empty: not said.
    CPinpadDialog(Mode mode, const QString& lang, unsigned remainTries, bool mustChange,
                  const QString& keyName, const QString& purpose, QWidget* parent);

    // After acceptance: the PIN to verify or the current PIN (Verify, Change), the new PIN
    // (Set, Change). Wiped with the dialog.
    const CPinBuffer& CurrentPin() const { return m_currentPin; }
    const CPinBuffer& NewPin() const { return m_newPin; }

    void done(int result) override;

private:
    QString Text(const char* key) const;
    QLabel* AddNote(const QString& text, const char* objectName);
    QLineEdit* AddPinEdit(QFormLayout* form, const char* labelKey, const char* objectName);
    void AddButtons();
    void TryAccept();
    // The text of the first rule the entries break, or empty when they keep them all.
    QString BrokenRule();
    void Reask(const QString& error);
    void AnnounceError(QLineEdit* field, const QString& error);
    QString PinRule() const;
    void ClearPins();

    Mode m_mode;
    QString m_lang;
    QLineEdit* m_editCurrent = nullptr;
    QLineEdit* m_editNew = nullptr;
    QLineEdit* m_editConfirm = nullptr;
    QLabel* m_labelError = nullptr;
    CPinBuffer m_currentPin;
    CPinBuffer m_newPin;
    CPinBuffer m_confirmPin;
};
