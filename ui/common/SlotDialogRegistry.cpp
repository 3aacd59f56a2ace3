/*
 * Keeps plain pointers to dialogs it does not own, each at most once.
 */
#include "ui/common/SlotDialogRegistry.h"

#include <algorithm>

#include "ui/common/SlotBoundDialog.h"

void SlotDialogRegistry::add(SlotBoundDialog* dialog) {
    if (std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end()) {
        m_dialogs.push_back(dialog);
    }
}

void SlotDialogRegistry::remove(SlotBoundDialog* dialog) {
    std::erase(m_dialogs, dialog);
}

void SlotDialogRegistry::closeDialogsOfSlot(uint32_t slotID) const {
    // closeWindow() must not add or remove dialogs here: changing the vector would invalidate this
    // loop's iterators.
    for (SlotBoundDialog* dialog : m_dialogs) {
        if (slotID == 0 || dialog->dialogSlotID() == slotID) {
            dialog->closeWindow();
        }
    }
}
