// What a key operation may use of the main window: the chosen key and certificate, the
// language, the alert, the reload and redraw of the key list, the token manager and the
// registry of dialogs that a pulled key closes. Operations keep no other tie to the window,
// so each can be built and tested on its own.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class CMivraCertItem;
class CMivraTokenItem;
class CMivraTokenList;
class CMivraTokenManager;
class QWidget;
class SlotDialogRegistry;

class KeyOperationContext {
public:
    using TokenItem = std::shared_ptr<const CMivraTokenItem>;
    using CertItem = std::shared_ptr<const CMivraCertItem>;

    virtual ~KeyOperationContext() = default;

    // The window that dialogs are centred on and alerts belong to.
    virtual QWidget* dialogParent() = 0;
    virtual QString lang() const = 0;
    // The slot of the chosen key; 0 when no key is chosen.
    virtual uint32_t selectedSlotID() const = 0;
    // The key list last shown; null before the first.
    virtual std::shared_ptr<const CMivraTokenList> tokenList() const = 0;
    // The key of a slot in the list last shown; null once it has left it.
    virtual TokenItem LookupTokenItem(uint32_t slotID) const = 0;
    // The certificate chosen in the table; null when none is.
    virtual CertItem selectedCertItem() const = 0;
    // The certificate of a row of the table; null outside the rows.
    virtual CertItem certItemAtRow(int row) const = 0;
    // A warning alert: 1000 for the first button (Cancel with hasCancel, else OK), 1001 for
    // OK after Cancel.
    virtual qint64 showAlertBlock(const QString& text, const QString& titleKey, bool hasCancel) = 0;
    // Asks for a reload of one key (from any thread).
    virtual void refreshUKey(uint32_t slotID) = 0;
    // Redraws the tree from the current key list.
    virtual void ShowTokenListInMainThread() = 0;
    virtual CMivraTokenManager& tokenManager() = 0;
    // The change-PIN button calls the change operation from now on (after a PIN was set).
    virtual void changePinButtonToChangeMode() = 0;
    // The change-PIN button no longer looks pressed.
    virtual void unhighlightChangePin() = 0;
    virtual SlotDialogRegistry& slotDialogs() = 0;
    // The key box row of a slot's key ("SN:…  LABEL:…"); empty when the key is not shown.
    virtual QString keyRowName(uint32_t slotID) const = 0;
    // Shows label in the row of a slot's key right away and chooses that key again.
    virtual void renameKeyRow(uint32_t slotID, const QString& label) = 0;
};
