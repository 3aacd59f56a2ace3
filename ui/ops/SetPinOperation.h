// Gives a PIN to a key that has none yet: once the user has confirmed (SetPinPrompt), the PIN
// pad asks for the new PIN and hands it to the token service. A key whose users cannot set
// the first PIN gets it from its officer instead.
#pragma once

#include <cstdint>

#include "contract/TokenService.h"

class KeyOperationContext;
class UnblockPinOperation;

class SetPinOperation {
public:
    SetPinOperation(KeyOperationContext& context, UnblockPinOperation& officer)
        : m_context(context), m_officer(officer) {}

    void setPin(uint32_t slotID);

    // The alert that announces setting a PIN on the key (config: its token information);
    // false when the user cancelled it.
    static bool confirm(KeyOperationContext& context, const _S_DEV_CONFIG& config);

private:
    KeyOperationContext& m_context;
    UnblockPinOperation& m_officer;
};
