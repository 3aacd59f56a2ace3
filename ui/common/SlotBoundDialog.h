// A dialog that works on one key and must close when that key is pulled. Closing ends a
// running modal session as aborted.
#pragma once

#include <cstdint>

class SlotBoundDialog {
public:
    virtual ~SlotBoundDialog() = default;

    virtual uint32_t dialogSlotID() const = 0;
    virtual void closeWindow() = 0;
};
