// Gives a PIN to the chosen key, which has none yet: after the user confirms, the PIN pad
// asks for the new PIN and hands it to the token service.
#pragma once

class KeyOperationContext;

class SetPinOperation {
public:
    explicit SetPinOperation(KeyOperationContext& context) : m_context(context) {}

    void setPin();

    // The alert that announces setting a PIN; false when the user cancelled it.
    static bool confirm(KeyOperationContext& context);

private:
    KeyOperationContext& m_context;
};
