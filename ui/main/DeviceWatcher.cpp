#include "ui/main/DeviceWatcher.h"

#include <algorithm>
#include <thread>

#include "token/ExitHold.h"
#include "token/ITokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

// Asks the token service to forget what it cached about the slot, so that the reads that
// the notification starts see the key as it is now.
constexpr uint32_t kCleanCacheAll = 3;
constexpr uint32_t kTraceLevel = 5;
// A failed wait is tried again after this, doubled with each failure up to the longest.
constexpr std::chrono::milliseconds kFirstRetryDelay(100);
constexpr std::chrono::milliseconds kLongestRetryDelay(2000);

}  // namespace

void DeviceWatcher::start() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Registered once the token service and the application are in use, so it runs
        // before their clean-up, which the watcher would otherwise enter as it ran.
        ExitHold::Add(workLock());
        std::thread(&DeviceWatcher::deviceChangeThread).detach();
    });
}

const std::shared_ptr<std::timed_mutex>& DeviceWatcher::workLock() {
    // Never destroyed: the watcher waits on it while the process ends.
    static const auto* lock =
        new std::shared_ptr<std::timed_mutex>(std::make_shared<std::timed_mutex>());
    return *lock;
}

void DeviceWatcher::deviceChangeThread() {
    unsigned failures = 0;
    bool listAnswered = true;
    for (;;) {
        _S_EVENT_INFO event = {};
        const uint32_t waited = ITokenService::Current().WaitEvent(&event);
        std::unique_lock work(*workLock());
        if (waited == 0) {
            failures = 0;
            handleEvent(event);
            continue;
        }
        // The wait fails while the key store cannot be read or is gone: it is tried again
        // later. Events may have been missed, so the list is reloaded once the service
        // watches again, and whenever it starts or stops answering while the wait fails.
        work.unlock();
        std::this_thread::sleep_for(retryDelay(failures++));
        work.lock();
        const bool answers = ITokenService::Current().ContextInit() == 0 && slotListAnswers();
        if (failures == 1 || answers != listAnswered) {
            listAnswered = answers;
            NotificationCenter::defaultCenter().postNotification(
                DeviceNotifications::kXOVDeviceRefresh);
        }
    }
}

std::chrono::milliseconds DeviceWatcher::retryDelay(unsigned failures) {
    return std::min(kFirstRetryDelay * (1u << std::min(failures, 8u)), kLongestRetryDelay);
}

bool DeviceWatcher::slotListAnswers() {
    uint64_t count = 0;
    return ITokenService::Current().GetSlotList(0, nullptr, &count) == 0;
}

void DeviceWatcher::handleEvent(const _S_EVENT_INFO& event) {
    const uint32_t slotID = event.dwSlotID;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (event.dwEventType) {
        case SLOT_DEVICEARRIVAL:
            WEX_TRACE(&g_MivraToolTrace, kTraceLevel,
                      "\n\n---------------MIVRA_EVENT_INFO::SLOT_DEVICEARRIVAL>>>>>>>>>>>>\n\n");
            ITokenService::Current().CleanCache(slotID, kCleanCacheAll);
            center.postNotification(DeviceNotifications::kXOVDeviceAdd,
                                    DeviceNotifications::slotUserInfo(slotID));
            break;
        case SLOT_DEVICEREMOVE:
            WEX_TRACE(&g_MivraToolTrace, kTraceLevel,
                      "\n\n+++++++++++++MIVRA_EVENT_INFO::SLOT_DEVICEREMOVE>>>>>>>>>>>>\n\n");
            ITokenService::Current().CleanCache(slotID, kCleanCacheAll);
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
            ITokenService::Current().CleanCache(slotID, kCleanCacheAll);
            DeviceNotifications::refreshUKey(slotID);
            break;
        default:
            break;
    }
}
