// Sets the user PIN with the officer PIN: unblocks a blocked one, or gives the first one to a
// key whose users cannot set it themselves. Our own dialog asks for the officer PIN and a new
// PIN, and the PKCS#11 module does the work (the officer's login, C_InitPIN, the logout).
// The PINs go only to the key they were asked for.
#pragma once

#include <QByteArray>

#include <memory>

#include "contract/TokenService.h"
#include "ui/ops/UnblockPinController.h"

class ChosenKey;
class KeyOperationContext;

class UnblockPinOperation {
public:
    explicit UnblockPinOperation(KeyOperationContext& context);
    ~UnblockPinOperation();

    // Whether a key in this state is offered the unblock: its user PIN is blocked and it has
    // an officer PIN.
    static bool canUnblock(const _S_DEV_CONFIG& config);
    // Whether a key in this state takes its first PIN from the officer: it has no PIN yet and
    // its token service lets no user set the first one.
    static bool needsOfficerForFirstPin(const _S_DEV_CONFIG& config);

    void btnInitPin();
    void setFirstPin(uint32_t slotID);

private:
    using Purpose = UnblockPinController::Purpose;

    void run(uint32_t slotID, Purpose purpose);
    static UnblockPinController::Attempt unblock(const ChosenKey& key, const QByteArray& officerPin,
                                                 const QByteArray& newPin, int officerTries);

    KeyOperationContext& m_context;
    // The open dialog, kept so that pulling its key closes it.
    std::unique_ptr<UnblockPinController> m_dialog;
};
