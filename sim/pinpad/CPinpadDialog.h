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

    // The pad's own PIN lengths, for a key that brings none.
    static constexpr int kMinPinLength = 6;
    static constexpr int kMaxPinLength = 16;

    // What the dialog says of the key, in its language; an empty text is not said.
    struct Request {
        QString keyName;     // the key the PIN goes to
        QString purpose;     // what the PIN is for
        QString tries;       // the tries left
        QString mustChange;  // that the key asks for a new PIN
        int minPinLength = kMinPinLength;
        int maxPinLength = kMaxPinLength;
    };

    CPinpadDialog(Mode mode, const QString& lang, const Request& request, QWidget* parent);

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
    int m_minPinLength;
    int m_maxPinLength;
    QLineEdit* m_editCurrent = nullptr;
    QLineEdit* m_editNew = nullptr;
    QLineEdit* m_editConfirm = nullptr;
    QLabel* m_labelError = nullptr;
    CPinBuffer m_currentPin;
    CPinBuffer m_newPin;
    CPinBuffer m_confirmPin;
};
