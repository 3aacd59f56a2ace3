// Changes the chosen key's PIN on the PIN pad (old PIN, new PIN, confirmation).
#pragma once

#include <cstdint>

class KeyOperationContext;
class PadMessage;

class ChangePinOperation {
public:
    explicit ChangePinOperation(KeyOperationContext& context) : m_context(context) {}

    void btnChangePin();

private:
    void report(uint32_t result, uint32_t slotID, PadMessage& message);

    KeyOperationContext& m_context;
};
