// Verifies the chosen key's PIN on the PIN pad and reports the outcome, with the tries left
// after a wrong PIN.
#pragma once

#include <cstdint>

class KeyOperationContext;
class PadMessage;

class VerifyPinOperation {
public:
    explicit VerifyPinOperation(KeyOperationContext& context) : m_context(context) {}

    void btnVerifyPin();

private:
    // A verification that cleared the must-change flag reloads the key.
    void refreshIfPinChanged(uint32_t slotID);
    void report(uint32_t result, uint32_t slotID, const _S_DEV_CONFIG& config, PadMessage& message);

    KeyOperationContext& m_context;
};
