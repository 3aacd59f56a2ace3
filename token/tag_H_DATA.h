// Byte range handed to every CP11Inter operation: names, PINs and value buffers.
// For an output buffer the caller sets dwDataLen to the buffer's capacity and the
// operation writes back the length it produced.
#pragma once

#include <cstdint>

struct tag_H_DATA {
    uint8_t* pbData;
    uint32_t dwDataLen;
};
