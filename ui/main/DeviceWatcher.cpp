#include "ui/main/DeviceWatcher.h"

#include <mutex>
#include <thread>

#include "contract/TokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

// Asks the token service to forget what it cached about the slot, so that the reads that
// the notification starts see the key as it is now.
constexpr uint32_t kCleanCacheAll = 3;
constexpr uint32_t kTraceLevel = 5;

}  // namespace

void DeviceWatcher::start() {
    static std::once_flag started;
    std::call_once(started, [] { std::thread(&DeviceWatcher::deviceChangeThread).detach(); });
}

void DeviceWatcher::deviceChangeThread() {
    for (;;) {
        _S_EVENT_INFO event = {};
        if (P11_TOKEN_WaitEvent(0, 0, &event) != 0) {
            return;
        }
        handleEvent(event);
    }
}

void DeviceWatcher::handleEvent(const _S_EVENT_INFO& event) {
    const uint32_t slotID = event.dwSlotID;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (event.dwEventType) {
        case SLOT_DEVICEARRIVAL:
            WEX_TRACE(&g_MivraToolTrace, kTraceLevel,
                      "\n\n---------------MIVRA_EVENT_INFO::SLOT_DEVICEARRIVAL>>>>>>>>>>>>\n\n");
            P11_TOKEN_CleanCache(slotID, kCleanCacheAll);
            center.postNotification(DeviceNotifications::kXOVDeviceAdd,
                                    DeviceNotifications::slotUserInfo(slotID));
            break;
        case SLOT_DEVICEREMOVE:
            WEX_TRACE(&g_MivraToolTrace, kTraceLevel,
                      "\n\n+++++++++++++MIVRA_EVENT_INFO::SLOT_DEVICEREMOVE>>>>>>>>>>>>\n\n");
            P11_TOKEN_CleanCache(slotID, kCleanCacheAll);
            // Dialogs of the key close before the key leaves the list.
            center.postNotification(DeviceNotifications::kDeviceRemoveWindowClose,
                                    DeviceNotifications::slotUserInfo(slotID));
            center.postNotification(DeviceNotifications::kXOVDeviceRemove,
                                    DeviceNotifications::slotUserInfo(slotID));
            break;
        case SLOT_EVENT_5:
        case DATA_EVENT_101:
        case DATA_ADDCERT:
            WEX_TRACE(&g_MivraToolTrace, kTraceLevel,
                      "\n\n---------------MIVRA_EVENT_INFO::DATA_ADDCERT slotID:%d>>>>>>>>>>>>\n\n",
                      static_cast<int>(slotID));
            P11_TOKEN_CleanCache(slotID, kCleanCacheAll);
            DeviceNotifications::refreshUKey(slotID);
            break;
        default:
            break;
    }
}
