// The dialog in which the officer PIN sets the user PIN: it unblocks a blocked PIN, or gives
// the first PIN to a key whose users cannot set it themselves. It asks for the officer PIN
// and the new PIN twice, and shows the officer PIN's remaining tries. OK checks the entries,
// then hands them to the unblock function; a wrong officer PIN or a refused new PIN is said
// in the dialog, which stays open for another try. Every other outcome closes it with dialogReturn
// 1, and the caller says what happened. The entries go with the dialog.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/common/DialogController.h"

namespace Ui {
class UnblockPin;
}

class UnblockPinController : public DialogController {
    Q_OBJECT

public:
    enum class Purpose { Unblock, FirstPin };
    enum class Outcome {
        Unblocked,
        WrongOfficerPin,
        NewPinRefused,
        OfficerBlocked,
        NotSupported,  // the module does not set a PIN for the officer (C_InitPIN)
        Failed
    };
    struct Attempt {
        Outcome outcome;
        // The officer PIN's tries left after a wrong officer PIN.
        int officerTries = 0;
    };
    // Runs the unblock with the officer PIN and the new PIN (UTF-8).
    using UnblockFn =
        std::function<Attempt(const QByteArray& officerPin, const QByteArray& newPin)>;

    struct KeyFacts {
        QString label;
        QString serialNumber;
        int minPinLength;
        int maxPinLength;
        int officerTries;
    };

    explicit UnblockPinController(QWidget* parentWindow);
    ~UnblockPinController() override;

    void initParam(const QString& lang, uint32_t slotID, const KeyFacts& key, Purpose purpose,
                   UnblockFn unblock);
    QString windowNibName() const override { return QStringLiteral("UnblockPin"); }

    void done() override;
    // The outcome of the last unblock run; Failed before any.
    Outcome outcome() const { return m_outcome; }

protected:
    void loadInterface(QDialog* window) override;
    void awakeFromNib() override;
    void applyLanguage() override;

private:
    // The first problem of the entries; empty when they can be sent.
    QString entryProblem() const;
    void showError(const QString& text);
    void showOfficerTries();

    std::unique_ptr<Ui::UnblockPin> m_ui;
    KeyFacts m_key{};
    Purpose m_purpose = Purpose::Unblock;
    UnblockFn m_unblock;
    Outcome m_outcome = Outcome::Failed;
};
