// The event stream of P11_TOKEN_WaitEvent: plugs, pulls and content changes that any
// process makes in the key store (seen through inotify), merged with the events appended
// in this process. Waiting blocks in poll(2) on the inotify descriptor and an eventfd that
// an append signals; no lock is held while waiting. When the kernel's event queue overflows
// (a waiter that stalled through a plug/pull storm), the slots are scanned again and what
// changed since the last report is emitted. The same happens when the store folder is
// removed (its keys are reported pulled) and made again (the wait fails until then, without
// making the folder itself), and when a change could not be read while the store was refused.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "contract/TokenService.h"

namespace ukeysim::token {

class TokenEventStream {
public:
    static TokenEventStream& instance();

    // Watches the store folder; a different folder replaces the one watched before.
    // Returns false when the folder cannot be watched (or was removed and is not back);
    // throws StoreError for a refused store.
    bool watch(const std::filesystem::path& storeFolder);
    void append(const _S_EVENT_INFO& event);
    // Blocks until an event is there; false when the stream cannot wait, or the watched
    // folders went away and every event they left was taken. Throws StoreError when a
    // rescan finds the store refused.
    bool wait(_S_EVENT_INFO& event);
    // Takes an event without blocking: Taken, None when there is none now, or Unwatched
    // when the watched folders went away.
    enum class Take { Taken, None, Unwatched };
    Take tryTake(_S_EVENT_INFO& event);

    TokenEventStream(const TokenEventStream&) = delete;
    TokenEventStream& operator=(const TokenEventStream&) = delete;

private:
    TokenEventStream();
    // The one instance lives as long as the process (see instance()).
    ~TokenEventStream() = delete;

    Take takeLocked(_S_EVENT_INFO& event);
    bool isWatchingLocked() const;
    void dropWatchesLocked();
    bool addWatchesLocked(const std::filesystem::path& storeFolder);
    void drainLocked();
    void translateLocked(int watch, uint32_t mask, std::string_view name);
    void translateRecordLocked(int watch, uint32_t mask, std::string_view name);
    void translateSlotLocked(uint32_t mask, std::string_view name);
    void translateKeyLocked(std::string_view name);
    void rescanLocked();
    // Reports the difference between the slots plugged now and those reported before.
    void reportLocked(std::set<uint32_t> now);
    void pushLocked(uint32_t type, uint32_t slotId);
    void blockUntilReadable() const;
    // Wakes the waiters through the eventfd.
    void signalLocked() const;

    std::mutex m_mutex;
    std::deque<_S_EVENT_INFO> m_queue;
    int m_inotifyFd = -1;
    int m_wakeFd = -1;
    int m_storeWatch = -1;
    int m_slotsWatch = -1;
    int m_keysWatch = -1;
    // A change was lost to a refused store: the slots are scanned again before waiting.
    bool m_rescanDue = false;
    std::filesystem::path m_folder;
    // Slots reported as plugged, so that a rescan knows what the waiter was told.
    std::set<uint32_t> m_plugged;
};

}  // namespace ukeysim::token
