// The window with the real PIN pad library: its PIN dialogs and message boxes come up as
// modal windows that the test drives.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <string>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"

class KeyOpsFixture : public MainWindowFixture {
protected:
    KeyOpsFixture() { CMivraPinpad::SetLibraryPath(PINPAD_LIBRARY_PATH); }

    static QString text(const char* key, const QString& lang = QStringLiteral("1033")) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), lang);
    }
    // "title|text" of a pad message with two texts joined by `join` (" " or ""); one blank
    // only where the second text starts with its own (" succeeded.").
    static QString joined(const char* title, const char* first, const char* second,
                          const char* join) {
        const QString tail = text(second);
        const QLatin1String between(tail.startsWith(QLatin1Char(' ')) ? "" : join);
        return text(title) + QLatin1Char('|') + text(first) + between + tail;
    }

    // A pad step: types the PINs given (null: field left alone) and presses OK.
    static ModalDriver::Step typePins(const char* current, const char* newPin = nullptr) {
        return [current, newPin](QWidget* pad) {
            if (current != nullptr) {
                ModalDriver::type(pad, "editCurrentPin", QLatin1String(current));
            }
            if (newPin != nullptr) {
                ModalDriver::type(pad, "editNewPin", QLatin1String(newPin));
                ModalDriver::type(pad, "editConfirmPin", QLatin1String(newPin));
            }
            ModalDriver::accept(pad);
        };
    }
    // Fills the officer PIN dialog's three entries anew and presses OK; the dialog may stay
    // open.
    static void submitOfficerPins(QWidget* dialog, const char* officer, const char* newPin,
                                  const char* confirm) {
        for (const char* name : {"_officerPin", "_newPin", "_confirmPin"}) {
            dialog->findChild<QLineEdit*>(QLatin1String(name))->clear();
        }
        ModalDriver::type(dialog, "_officerPin", QLatin1String(officer));
        ModalDriver::type(dialog, "_newPin", QLatin1String(newPin));
        ModalDriver::type(dialog, "_confirmPin", QLatin1String(confirm));
        ModalDriver::accept(dialog);
    }
    static void press(QWidget* modal) { ModalDriver::accept(modal); }
    static void cancel(QWidget* modal) { ModalDriver::dismiss(modal); }

    // Clicks a window button and waits until every modal step ran. No key operation starts
    // while the reload that an operation before asked for is under way (Refresh is off
    // meanwhile): as a user, it waits.
    void clickThrough(const char* buttonName, ModalDriver& modals) {
        WAIT_UNTIL(button(buttonName)->isEnabled() && button("mBtnRefresh")->isEnabled());
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        ASSERT_TRUE(modals.waitForAll());
    }

    uint8_t tries(const std::string& name) { return store.store().readKey(name).remainingTries; }
    void setTries(const std::string& name, uint8_t value) {
        store.store().modifyKey(name,
                                [value](ukeysim::VirtualKey& key) { key.remainingTries = value; });
    }
    QString pinState() const { return child<QLabel>("pinStateLabel")->text(); }
};
