#include "ui/ops/KeyParams.h"

#include "contract/TokenService.h"

namespace KeyParams {

uint32_t queryMultiCertMode(uint32_t slotID, uint32_t* answer) {
    *answer = 0;
    return P11_TOKEN_ManTokenParam(slotID, TOKEN_PARAM_MULTICERT_MODE, answer);
}

void appendDataChangedEvent(uint32_t slotID) {
    _S_EVENT_INFO event = {};
    event.dwEventType = DATA_ADDCERT;
    event.dwSlotID = slotID;
    P11_TOKEN_AppendEvent(&event);
}

}  // namespace KeyParams
