#include "ui/main/NoTokenReason.h"

#include "contract/XOVLocalized.h"
#include "host/PcscService.h"

NoTokenReason::Text NoTokenReason::Of(const ITokenService& service) {
    const ITokenService::SlotCounts counts = service.EmptyListSlots();
    if (counts.withToken > 0) {
        return {XOV_KEY("KeyList_NoToken"), true};
    }
    // A module that reads cards through PC/SC: what the service shows (OpenSC keeps the
    // slots of readers that have gone).
    if (PcscService::UsedHere()) {
        switch (PcscService::Connected()) {
            case PcscService::Readers::NoService:
                return {XOV_KEY("KeyList_NoToken_NoService"), false};
            case PcscService::Readers::None:
                return {XOV_KEY("KeyList_NoToken_NoReader"), false};
            case PcscService::Readers::Some:
                return {XOV_KEY("KeyList_NoToken_InsertCard"), false};
        }
    }
    return counts.all > 0 ? Text{XOV_KEY("KeyList_NoToken_InsertCard"), false}
                          : Text{XOV_KEY("KeyList_NoToken_NoSlot"), true};
}
