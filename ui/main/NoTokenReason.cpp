#include "ui/main/NoTokenReason.h"

#include "contract/XOVLocalized.h"
#include "host/PcscService.h"

NoTokenReason::Text NoTokenReason::Of(const ITokenService& service) {
    const ITokenService::SlotCounts counts = service.EmptyListSlots();
    if (counts.withToken > 0) {
        return {XOV_KEY("KeyList_NoToken"), true};
    }
    if (counts.all > 0) {
        return {XOV_KEY("KeyList_NoToken_InsertCard"), false};
    }
    // A module that reads cards through PC/SC has a slot per reader.
    if (!PcscService::UsedHere()) {
        return {XOV_KEY("KeyList_NoToken_NoSlot"), true};
    }
    return PcscService::Reachable() ? Text{XOV_KEY("KeyList_NoToken_NoReader"), false}
                                    : Text{XOV_KEY("KeyList_NoToken_NoService"), false};
}
