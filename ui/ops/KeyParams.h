// The token service calls that the certificate deletion and the key clearing share.
#pragma once

#include <cstdint>

namespace KeyParams {

// Whether the key deletes certificates through one dual-certificate request: *answer is
// non-zero then. A non-zero result means the key refused the question.
uint32_t queryMultiCertMode(uint32_t slotID, uint32_t* answer);
// Appends the data-changed event of slotID, which comes back through the device watcher as
// a reload of the key.
void appendDataChangedEvent(uint32_t slotID);

}  // namespace KeyParams
