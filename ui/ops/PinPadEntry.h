// One PIN entry on the PIN pad for a key operation: the parameter record filled for the key,
// the pad's language, and the pad's dialog calling back into the token service.
//
// The pad hands the typed PIN to the token service by slot id. A key pulled while the pad is
// open can be replaced by another key in the same slot; the callbacks check that the slot
// still holds the key the entry was made for and answer "removed" otherwise, so a PIN never
// reaches a key the user did not choose.
#pragma once

#include <QString>

#include <cstdint>

#include "contract/TokenService.h"
#include "token/CMivraPinpad.h"

class PinPadEntry {
public:
    // operation: PINPAD_OP_*; config: the key's token information.
    PinPadEntry(uint32_t operation, uint32_t slotID, const _S_DEV_CONFIG& config);

    _S_PINPAD_PARAM& param() { return m_pinpad.Param(); }

    // Verifies the PIN (P11_TOKEN_Login) or sets it (P11_TOKEN_SetPIN); the pad's result.
    uint32_t login(const QString& lang);
    uint32_t setPIN(const QString& lang);

private:
    uint32_t run(const QString& lang, P11_TOKEN_LoginFn login, P11_TOKEN_SetPINFn setPin);

    CMivraPinpad m_pinpad;
    _S_DEV_CONFIG m_config;
};
