// Gives a PIN to a key that has none yet: once the user has confirmed (SetPinPrompt), the PIN
// pad asks for the new PIN and hands it to the token service.
#pragma once

#include <cstdint>

class KeyOperationContext;

class SetPinOperation {
public:
    explicit SetPinOperation(KeyOperationContext& context) : m_context(context) {}

    void setPin(uint32_t slotID);

    // The alert that announces setting a PIN; false when the user cancelled it.
    static bool confirm(KeyOperationContext& context);

private:
    KeyOperationContext& m_context;
};
