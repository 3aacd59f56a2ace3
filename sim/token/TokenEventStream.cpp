#include "sim/token/TokenEventStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <span>
#include <utility>

#include "sim/store/KeyStore.h"
#include "sim/store/LoginRegistry.h"
#include "sim/store/StoreError.h"
#include "sim/token/InotifyRecords.h"

namespace ukeysim::token {

namespace {

// Slot files are named by their decimal slot id; temporaries start with '.'.
std::optional<uint32_t> slotIdOf(std::string_view name) {
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || end != name.data() + name.size() || id == 0) {
        return std::nullopt;
    }
    return id;
}

// A store folder removed meanwhile is not brought back by looking into it.
bool storeExists(const std::filesystem::path& folder) {
    std::error_code ignored;
    return std::filesystem::exists(folder, ignored);
}

}  // namespace

TokenEventStream& TokenEventStream::instance() {
    // Never destroyed: a watcher thread may still wait in it while the process exits, and
    // closing its descriptors under that thread would let it read whatever reuses them.
    static TokenEventStream* const stream = new TokenEventStream();
    return *stream;
}

TokenEventStream::TokenEventStream()
    : m_inotifyFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

bool TokenEventStream::watch(const std::filesystem::path& storeFolder) {
    const std::lock_guard lock(m_mutex);
    if (m_inotifyFd < 0) {
        return false;
    }
    if (storeFolder == m_folder && isWatchingLocked()) {
        return true;
    }
    // The watched folder went away: it is watched again once someone makes it (making it
    // here would fight whoever is removing it), and what changed meanwhile is reported.
    if (storeFolder == m_folder) {
        dropWatchesLocked();
        if (!storeExists(storeFolder) || !addWatchesLocked(storeFolder)) {
            return false;
        }
        rescanLocked();
        return true;
    }
    // Events of the store watched so far mean nothing for the new one.
    dropWatchesLocked();
    m_queue.clear();
    if (!addWatchesLocked(storeFolder)) {
        return false;
    }
    m_folder = storeFolder;
    m_rescanDue = false;
    // Taken after the watches exist, so a plug in between is reported twice at worst.
    m_plugged.clear();
    for (const KeyStore::SlotEntry& slot : KeyStore(storeFolder).pluggedSlots()) {
        m_plugged.insert(slot.slotId);
    }
    return true;
}

bool TokenEventStream::isWatchingLocked() const {
    return m_storeWatch >= 0 && m_slotsWatch >= 0 && m_keysWatch >= 0;
}

void TokenEventStream::dropWatchesLocked() {
    for (int* wd : {&m_storeWatch, &m_slotsWatch, &m_keysWatch}) {
        if (*wd >= 0) {
            inotify_rm_watch(m_inotifyFd, *wd);
            *wd = -1;
        }
    }
}

bool TokenEventStream::addWatchesLocked(const std::filesystem::path& storeFolder) {
    // Opening the store creates its folders, so they can be watched before any key exists.
    const KeyStore store(storeFolder);
    constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF;
    // A change of the store folder's owner or mode may refuse the store, or mend it.
    m_storeWatch = inotify_add_watch(m_inotifyFd, store.path().c_str(), kGone | IN_ATTRIB);
    m_slotsWatch = inotify_add_watch(m_inotifyFd, store.slotsPath().c_str(),
                                     IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | kGone);
    m_keysWatch = inotify_add_watch(m_inotifyFd, store.keysPath().c_str(), IN_MOVED_TO | kGone);
    if (!isWatchingLocked()) {
        dropWatchesLocked();
        return false;
    }
    return true;
}

void TokenEventStream::append(const _S_EVENT_INFO& event) {
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(event);
    signalLocked();
}

void TokenEventStream::signalLocked() const {
    const uint64_t one = 1;
    // A full counter still wakes the waiter, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool TokenEventStream::wait(_S_EVENT_INFO& event) {
    if (m_inotifyFd < 0 || m_wakeFd < 0) {
        return false;
    }
    for (;;) {
        const Take took = tryTake(event);
        if (took != Take::None) {
            return took == Take::Taken;
        }
        blockUntilReadable();
    }
}

TokenEventStream::Take TokenEventStream::tryTake(_S_EVENT_INFO& event) {
    const std::lock_guard lock(m_mutex);
    return takeLocked(event);
}

TokenEventStream::Take TokenEventStream::takeLocked(_S_EVENT_INFO& event) {
    drainLocked();
    // Events already taken go first: a rescan may fail while the store is refused.
    if (m_queue.empty() && m_rescanDue && isWatchingLocked()) {
        rescanLocked();
        m_rescanDue = false;
    }
    if (!m_queue.empty()) {
        event = m_queue.front();
        m_queue.pop_front();
        // Another waiter may have slept through the wake that announced what is left.
        if (!m_queue.empty()) {
            signalLocked();
        }
        return Take::Taken;
    }
    return isWatchingLocked() ? Take::None : Take::Unwatched;
}

void TokenEventStream::blockUntilReadable() const {
    std::array<pollfd, 2> fds{{{m_inotifyFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) > 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    }
}

void TokenEventStream::drainLocked() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(m_inotifyFd, buffer.data(), buffer.size());
        if (got <= 0) {
            return;
        }
        InotifyRecords::forEach(std::span<const char>(buffer.data(), static_cast<size_t>(got)),
                                [this](int watch, uint32_t mask, std::string_view name) {
                                    translateLocked(watch, mask, name);
                                });
    }
}

void TokenEventStream::translateLocked(int watch, uint32_t mask, std::string_view name) {
    try {
        translateRecordLocked(watch, mask, name);
    } catch (const StoreError&) {
        // The store cannot be read now (refused, for one); the records after this one are
        // still taken, and the slots are compared once it can be read again.
        m_rescanDue = true;
    }
}

void TokenEventStream::translateRecordLocked(int watch, uint32_t mask, std::string_view name) {
    const bool ours = watch == m_storeWatch || watch == m_slotsWatch || watch == m_keysWatch;
    if (ours && (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // A watched folder was removed or moved away: its keys are gone with it. The store
        // is not opened here, since that would make again the folders being removed.
        dropWatchesLocked();
        reportLocked({});
    } else if (watch == m_storeWatch && name.empty() && (mask & IN_ATTRIB) != 0) {
        // Throws while the store is refused; the waits fail until it is mended.
        const KeyStore check(m_folder);
    } else if ((mask & IN_Q_OVERFLOW) != 0) {
        rescanLocked();
    } else if (name.empty() || name.front() == '.') {
        return;
    } else if (watch == m_slotsWatch) {
        translateSlotLocked(mask, name);
    } else if (watch == m_keysWatch && name.ends_with(".json")) {
        translateKeyLocked(name.substr(0, name.size() - 5));
    }
}

void TokenEventStream::translateSlotLocked(uint32_t mask, std::string_view name) {
    const std::optional<uint32_t> slotId = slotIdOf(name);
    if (!slotId) {
        return;
    }
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        // A pulled key forgets its login, as a card loses power.
        LoginRegistry::instance().logout(*slotId);
        m_plugged.erase(*slotId);
        pushLocked(SLOT_DEVICEREMOVE, *slotId);
    } else {
        m_plugged.insert(*slotId);
        pushLocked(SLOT_DEVICEARRIVAL, *slotId);
    }
}

void TokenEventStream::translateKeyLocked(std::string_view keyName) {
    if (!storeExists(m_folder)) {
        return;
    }
    const uint32_t slotId = KeyStore(m_folder).slotOf(keyName);
    if (slotId != 0) {
        pushLocked(DATA_ADDCERT, slotId);
    }
}

void TokenEventStream::rescanLocked() {
    if (!storeExists(m_folder)) {
        return;
    }
    std::set<uint32_t> now;
    for (const KeyStore::SlotEntry& slot : KeyStore(m_folder).pluggedSlots()) {
        now.insert(slot.slotId);
    }
    reportLocked(std::move(now));
}

void TokenEventStream::reportLocked(std::set<uint32_t> now) {
    for (const uint32_t slotId : m_plugged) {
        if (!now.contains(slotId)) {
            LoginRegistry::instance().logout(slotId);
            pushLocked(SLOT_DEVICEREMOVE, slotId);
        }
    }
    // Plugs, pulls and content changes of a slot plugged before and after may all have been
    // lost: its key is read again.
    for (const uint32_t slotId : now) {
        pushLocked(m_plugged.contains(slotId) ? DATA_ADDCERT : SLOT_DEVICEARRIVAL, slotId);
    }
    m_plugged = std::move(now);
}

void TokenEventStream::pushLocked(uint32_t type, uint32_t slotId) {
    _S_EVENT_INFO event{};
    event.dwEventType = type;
    event.dwSlotID = slotId;
    m_queue.push_back(event);
}

}  // namespace ukeysim::token
