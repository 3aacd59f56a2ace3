// One PIN entry on the PIN pad for a key operation: the parameter record filled for the key,
// the pad's language, and the pad's dialog calling back into the token service.
//
// The pad hands the typed PIN to the token service by slot id. A key pulled while the pad is
// open can be replaced by another key in the same slot; the callbacks (PinPadGuard) check that
// the slot still holds the key the entry was made for and answer "removed" otherwise, so a PIN
// never reaches a key the user did not choose.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "contract/TokenService.h"
#include "token/CMivraPinpad.h"
#include "token/ChosenKey.h"

class KeyOperationContext;
class PadMessage;

class PinPadEntry {
public:
    // operation: PINPAD_OP_*; config: the key's token information.
    PinPadEntry(uint32_t operation, uint32_t slotID, const _S_DEV_CONFIG& config);

    // The entry for the key chosen in the window; none when no key is chosen, or when its
    // PIN is blocked, which `message` then tells the user.
    static std::optional<PinPadEntry> forChosenKey(uint32_t operation,
                                                   const KeyOperationContext& context,
                                                   PadMessage& message);

    _S_PINPAD_PARAM& param() { return m_pinpad.Param(); }
    uint32_t slotID() const { return m_key.slotID(); }
    const _S_DEV_CONFIG& config() const { return m_config; }

    // Verifies the PIN (P11_TOKEN_Login) or sets it (P11_TOKEN_SetPIN); the pad's result.
    uint32_t login(const QString& lang);
    uint32_t setPIN(const QString& lang);
    // After a result that is neither success nor a cancel: when the key left the slot while
    // the pad was open, says so and answers true.
    bool tellIfKeyLeft(uint32_t result, PadMessage& message) const;

private:
    uint32_t run(const QString& lang, P11_TOKEN_LoginFn login, P11_TOKEN_SetPINFn setPin);

    CMivraPinpad m_pinpad;
    _S_DEV_CONFIG m_config;
    ChosenKey m_key;
};
