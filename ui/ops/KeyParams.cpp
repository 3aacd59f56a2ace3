/*
 * Passes a parameter query and a data-changed event for one slot on to the current token service.
 */
#include "ui/ops/KeyParams.h"

#include "token/ITokenService.h"

namespace KeyParams {

// The answer is zeroed before the call, so a failure that writes nothing leaves 0 and not a stale
// value.
uint32_t queryMultiCertMode(uint32_t slotID, uint32_t* answer) {
    *answer = 0;
    return ITokenService::Current().ManTokenParam(slotID, TOKEN_PARAM_MULTICERT_MODE, answer);
}

void appendDataChangedEvent(uint32_t slotID) {
    _S_EVENT_INFO event = {};
    event.dwEventType = DATA_ADDCERT;
    event.dwSlotID = slotID;
    ITokenService::Current().AppendEvent(&event);
}

}  // namespace KeyParams
