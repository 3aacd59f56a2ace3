#include "sim/store/KeyStore.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "sim/store/AtomicFile.h"
#include "sim/store/FileLock.h"
#include "sim/store/KeyFile.h"
#include "sim/store/KeyFileMemo.h"
#include "sim/store/RegularFile.h"
#include "sim/store/StoreError.h"
#include "sim/store/StoreFolder.h"

namespace ukeysim {

namespace fs = std::filesystem;

namespace {

// A slot file holds a key name and a newline; anything longer is not ours.
constexpr size_t kMaxSlotFileBytes = 128;
// Far above any real key's content; a bigger file is damaged, not read into memory.
constexpr size_t kMaxKeyFileBytes = 64 << 20;

// Slot file names are decimal ids without leading zeros.
std::optional<uint32_t> slotIdFromName(const std::string& name) {
    uint32_t id = 0;
    const char* last = name.data() + name.size();
    // from_chars takes no sign and stops at the first character that is not a digit, so "12" gives
    // 12, while "-1", "12a", "012" and "0" are refused. Slot 0 therefore never exists and can mean
    // not plugged.
    if (name.empty() || name[0] == '0' || std::from_chars(name.data(), last, id).ptr != last) {
        return std::nullopt;
    }
    return id;
}

// The key name a slot file holds before its newline, or nullopt for anything but a readable
// regular file of a slot's size in that form.
std::optional<std::string> readSlotFile(const fs::path& file) {
    RegularFile::Content content = RegularFile::read(file, kMaxSlotFileBytes);
    if (content.status != RegularFile::Status::Ok || content.bytes.empty() ||
        content.bytes.back() != '\n') {
        return std::nullopt;
    }
    content.bytes.pop_back();
    return std::move(content.bytes);
}

// Temporaries of this store, also those an earlier version left beside their targets.
bool isTemporary(const fs::directory_entry& entry, bool inTempFolder) {
    const std::string name = entry.path().filename().string();
    // Everything in the temporary folder counts. Beside keys and slots only names like ".x.tmp"
    // do, which neither a key file nor a slot file can have.
    return inTempFolder || (name.starts_with('.') && name.ends_with(".tmp"));
}

}  // namespace

fs::path KeyStore::defaultPath() {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : std::string(value);
    };
    // An empty variable counts as unset. UKEYSIM_HOME is used as it is; the others get a
    // subfolder, so XDG_DATA_HOME=/data gives /data/ukeysim.
    if (const std::string home = env("UKEYSIM_HOME"); !home.empty()) {
        return home;
    }
    // Relative XDG paths are invalid and ignored.
    if (const fs::path data = env("XDG_DATA_HOME"); data.is_absolute()) {
        return data / "ukeysim";
    }
    if (const std::string home = env("HOME"); !home.empty()) {
        return fs::path(home) / ".local" / "share" / "ukeysim";
    }
    throw StoreError(StoreError::Kind::Io, "no home folder for the key store (HOME is not set)");
}

KeyStore::KeyStore(fs::path folder, Leftovers leftovers) : m_folder(std::move(folder)) {
    StoreFolder::prepare(m_folder);
    if (leftovers == Leftovers::Remove) {
        removeStaleTemporaries();
    }
}

std::vector<fs::path> KeyStore::temporaries() const {
    // Paths are collected first and removed by the caller afterwards, because a folder that
    // changes during iteration may be listed inconsistently.
    std::vector<fs::path> found;
    for (const auto& [folder, inTempFolder] :
         {std::pair{tempPath(), true}, {keysPath(), false}, {slotsPath(), false}}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (isTemporary(entry, inTempFolder)) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

void KeyStore::removeStaleTemporaries() const {
    // Writers hold the exclusive lock while their temporary exists, so only a look without
    // the lock that finds one needs to take it.
    if (!temporaries().empty()) {
        // The first look may have caught a live writer's file. Once the lock is granted no writer
        // is active, so the second scan inside the call finds only leftovers.
        FileLock lock(lockFile(), FileLock::Mode::Exclusive);
        removeTemporariesLocked();
    }
}

// The caller must hold the exclusive lock, or this would delete a file that another process is
// still writing.
void KeyStore::removeTemporariesLocked() const {
    for (const fs::path& temporary : temporaries()) {
        AtomicFile::remove(temporary);
    }
}

fs::path KeyStore::keyFile(std::string_view name) const {
    // Checked before the name becomes part of a path, so a name like "../x" throws BadInput and
    // cannot point outside the keys folder.
    requireKeyName(name);
    return keysPath() / (std::string(name) + ".json");
}

void KeyStore::requireKeyName(std::string_view name) {
    if (!VirtualKey::isValidName(name)) {
        throw StoreError(StoreError::Kind::BadInput,
                         "key name must be 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'");
    }
}

VirtualKey KeyStore::loadKeyFile(std::string_view name) const {
    const fs::path file = keyFile(name);
    const RegularFile::Content content = RegularFile::read(file, kMaxKeyFileBytes);
    const std::string damaged = "key file " + file.string() + " is damaged: ";
    switch (content.status) {
        case RegularFile::Status::Ok:
            break;
        case RegularFile::Status::Missing:
            throw StoreError(StoreError::Kind::NotFound,
                             "no key named \"" + std::string(name) + "\"");
        case RegularFile::Status::Denied:
            throw StoreError(StoreError::Kind::Denied,
                             "cannot read key file " + file.string() + ": permission denied");
        case RegularFile::Status::NotRegular:
            throw StoreError(StoreError::Kind::Corrupt, damaged + "it is not a regular file");
        case RegularFile::Status::TooLarge:
            throw StoreError(StoreError::Kind::Corrupt, damaged + "it is too large");
        case RegularFile::Status::Failed:
            throw StoreError(StoreError::Kind::Io, "cannot read key file " + file.string() + ": " +
                                                       std::strerror(content.error));
    }
    VirtualKey key = KeyFileMemo::parse(file, content.bytes, "key file " + file.string());
    if (key.name != name) {
        throw StoreError(StoreError::Kind::Corrupt,
                         "key file " + file.string() + " is damaged: it names another key");
    }
    return key;
}

std::vector<KeyStore::SlotEntry> KeyStore::readSlots() const {
    std::vector<SlotEntry> slots;
    for (const fs::directory_entry& entry : fs::directory_iterator(slotsPath())) {
        const std::optional<uint32_t> id = slotIdFromName(entry.path().filename().string());
        const std::optional<std::string> keyName = id ? readSlotFile(entry.path()) : std::nullopt;
        if (keyName) {
            slots.push_back({*id, *keyName});
        }
    }
    std::sort(slots.begin(), slots.end(),
              [](const SlotEntry& a, const SlotEntry& b) { return a.slotId < b.slotId; });
    return slots;
}

std::vector<KeyStore::SlotEntry> KeyStore::pluggedSlotsLocked() const {
    // A key is plugged once, in the lowest slot that names it; a slot naming a key without
    // a file holds nothing.
    std::set<std::string> seen;
    std::vector<SlotEntry> slots = readSlots();
    // The tests depend on their order: keyFile throws on an invalid name, so validity comes first.
    // The set is captured by reference so that copies of the predicate share it. With slots 1 and
    // 2 naming A and slot 3 naming B, slots 1 and 3 remain.
    std::erase_if(slots, [this, &seen](const SlotEntry& s) {
        return !VirtualKey::isValidName(s.keyName) || !seen.insert(s.keyName).second ||
               !fs::exists(keyFile(s.keyName));
    });
    return slots;
}

std::string KeyStore::requireSlot(uint32_t slotId) const {
    // This slot's file only, so that reading every plugged key costs one look each.
    const std::optional<std::string> keyName =
        slotId == 0 ? std::nullopt : readSlotFile(slotsPath() / std::to_string(slotId));
    if (!keyName || !VirtualKey::isValidName(*keyName) || !fs::exists(keyFile(*keyName))) {
        throw StoreError(StoreError::Kind::NotFound, "no key in slot " + std::to_string(slotId));
    }
    return *keyName;
}

std::vector<KeyStore::KeyListing> KeyStore::listKeys() const {
    // One lock spans the slot scan and the key files, so the listing shows a single state of the
    // store.
    FileLock lock(lockFile(), FileLock::Mode::Shared);
    std::map<std::string, uint32_t> slotOfName;
    for (const SlotEntry& slot : pluggedSlotsLocked()) {
        slotOfName.emplace(slot.keyName, slot.slotId);
    }
    std::vector<KeyListing> keys;
    for (const fs::directory_entry& entry : fs::directory_iterator(keysPath())) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".json" || !VirtualKey::isValidName(name)) {
            continue;
        }
        KeyListing listing{name, slotOfName.contains(name) ? slotOfName[name] : 0, {}, {}};
        try {
            listing.key = loadKeyFile(name);
        } catch (const StoreError& e) {
            // A key that cannot be loaded is still listed, with the reason, so one damaged file
            // does not hide the others.
            listing.error = e.what();
        }
        keys.push_back(std::move(listing));
    }
    std::sort(keys.begin(), keys.end(),
              [](const KeyListing& a, const KeyListing& b) { return a.name < b.name; });
    return keys;
}

std::vector<KeyStore::SlotEntry> KeyStore::pluggedSlots() const {
    FileLock lock(lockFile(), FileLock::Mode::Shared);
    return pluggedSlotsLocked();
}

uint32_t KeyStore::slotOf(std::string_view name) const {
    // The lock is released before the search, so the answer may be out of date by the time the
    // caller uses it.
    for (const SlotEntry& slot : pluggedSlots()) {
        if (slot.keyName == name) {
            return slot.slotId;
        }
    }
    return 0;
}

VirtualKey KeyStore::readKey(std::string_view name) const {
    FileLock lock(lockFile(), FileLock::Mode::Shared);
    return loadKeyFile(name);
}

VirtualKey KeyStore::readSlot(uint32_t slotId) const {
    FileLock lock(lockFile(), FileLock::Mode::Shared);
    return loadKeyFile(requireSlot(slotId));
}

// The caller holds the exclusive lock from load to write, so no other process's change is lost in
// between. If the change or the validation throws, the file stays as it was. The change function
// must not call back into the store's locking methods, which would wait for this very lock.
void KeyStore::modifyLocked(const std::string& name, const Change& change) {
    VirtualKey key = loadKeyFile(name);
    // Taken from the loaded key and not from the file's text, so differences in layout alone cause
    // no write.
    const std::string before = KeyFile::toJson(key);
    change(key);
    if (key.name != name) {
        throw StoreError(StoreError::Kind::BadInput, "a key cannot be renamed");
    }
    key.validate();
    const std::string after = KeyFile::toJson(key);
    if (after != before) {
        AtomicFile::write(keyFile(name), after, tempPath());
    }
}

void KeyStore::modifyKey(std::string_view name, const Change& change) {
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    modifyLocked(std::string(name), change);
}

void KeyStore::modifySlot(uint32_t slotId, const Change& change) {
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    // The slot is looked up under the same lock as the change, so the key cannot be swapped in
    // between.
    modifyLocked(requireSlot(slotId), change);
}

PinResult KeyStore::verifyPin(uint32_t slotId, std::string_view pin) {
    PinResult result;
    // The result is returned only after any change the check made to the key has been written; if
    // writing fails, the caller gets the exception instead.
    modifySlot(slotId, [&](VirtualKey& key) { result = key.verifyPin(pin); });
    return result;
}

PinResult KeyStore::changePin(uint32_t slotId, std::string_view oldPin, std::string_view newPin) {
    PinResult result;
    modifySlot(slotId, [&](VirtualKey& key) { result = key.changePin(oldPin, newPin); });
    return result;
}

void KeyStore::createKey(const VirtualKey& key) {
    key.validate();
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    const fs::path file = keyFile(key.name);
    // Checked under the same exclusive lock as the write, so of two processes creating the same
    // name only one succeeds.
    if (fs::exists(file)) {
        throw StoreError(StoreError::Kind::Exists, "a key named \"" + key.name + "\" exists");
    }
    AtomicFile::write(file, KeyFile::toJson(key), tempPath());
}

void KeyStore::deleteKey(std::string_view name) {
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    const fs::path file = keyFile(name);
    if (!fs::exists(file)) {
        throw StoreError(StoreError::Kind::NotFound, "no key named \"" + std::string(name) + "\"");
    }
    // Uses the raw slot list, so duplicate entries go too; one left behind would plug in a later
    // key of the same name. Slots go before the key file, so an interruption leaves an unplugged
    // key and no slot without a key.
    for (const SlotEntry& slot : readSlots()) {
        if (slot.keyName == name) {
            AtomicFile::remove(slotsPath() / std::to_string(slot.slotId));
        }
    }
    AtomicFile::remove(file);
    // A writer killed while writing this key left its PIN hash and private keys there.
    removeTemporariesLocked();
}

void KeyStore::writeDemoCa(std::string_view pem) {
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    AtomicFile::write(demoCaFile(), pem, tempPath());
}

uint32_t KeyStore::plug(std::string_view name) {
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    if (!fs::exists(keyFile(name))) {
        throw StoreError(StoreError::Kind::NotFound, "no key named \"" + std::string(name) + "\"");
    }
    uint32_t slotId = 1;
    // Slots naming a missing key still occupy their number. With 1, 2 and 4 taken, slotId moves to
    // 3 and stays there, as 4 is not 3. The loop runs on after the gap, because a later slot may
    // already hold this key, and then that slot is returned and nothing is written.
    for (const SlotEntry& slot : readSlots()) {
        if (slot.keyName == name) {
            return slot.slotId;
        }
        // Sorted ascending, so the first gap is the smallest free id.
        if (slot.slotId == slotId) {
            ++slotId;
        }
    }
    AtomicFile::write(slotsPath() / std::to_string(slotId), std::string(name) + "\n", tempPath());
    return slotId;
}

bool KeyStore::pull(std::string_view name) {
    requireKeyName(name);
    FileLock lock(lockFile(), FileLock::Mode::Exclusive);
    bool pulled = false;
    for (const SlotEntry& slot : readSlots()) {
        if (slot.keyName == name) {
            // The removal stands on the left of the || so that it still runs after an earlier one
            // succeeded. Duplicate slots all go, and the result is false only when nothing was
            // removed.
            pulled = AtomicFile::remove(slotsPath() / std::to_string(slot.slotId)) || pulled;
        }
    }
    return pulled;
}

}  // namespace ukeysim
