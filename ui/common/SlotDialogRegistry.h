// The dialogs that work on one key and must close when that key is pulled. Operations
// register the dialogs they keep; the window closes those of a pulled slot.
#pragma once

#include <cstdint>
#include <vector>

class SlotBoundDialog;

class SlotDialogRegistry {
public:
    // `dialog` stays registered until removed; its owner removes it before it goes.
    void add(SlotBoundDialog* dialog);
    void remove(SlotBoundDialog* dialog);
    // Closes, as cancelled, the open dialogs of slotID (every one for slot 0).
    void closeDialogsOfSlot(uint32_t slotID) const;

private:
    std::vector<SlotBoundDialog*> m_dialogs;
};
