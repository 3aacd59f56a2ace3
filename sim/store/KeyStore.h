// The virtual key store: one folder shared by every process that simulates or drives keys.
//
// Layout of the folder (path()):
//   .lock               flock(2) target; writers hold it exclusively, readers shared
//   keys/<name>.json    one file per virtual key (VirtualKey as JSON, binary values in hex)
//   slots/<slot id>     one file per plugged key; holds the key's name and a newline
//   .tmp/               temporaries of the writes in progress; any other one is a leftover of
//                       a killed writer, removed on open (unless Leftovers::Keep) and on delete
//   demo-ca.pem         the CA certificates that issued the demo keys' certificates (PEM)
// Every write goes to a new temporary file in .tmp/, is fsync'ed, renamed over the target,
// and the folder is fsync'ed; so watchers of keys/ and slots/ see one move per write.
//
// The folders hold PIN hashes and private keys: an existing store folder that belongs to
// another user or that group or others may write is refused, unless the environment sets
// UKEYSIM_ALLOW_SHARED_STORE=1.
//
// What changes on disk, for inotify watchers:
//   plug            slots/<id> appears (IN_MOVED_TO in slots/), each time as a new inode
//   pull            slots/<id> disappears (IN_DELETE in slots/)
//   content change  keys/<name>.json is replaced (IN_MOVED_TO in keys/); a change that
//                   leaves the key's content as it was writes nothing
//   create / delete keys/<name>.json appears / disappears; a plugged key is pulled first
//
// Slot ids are never 0, stay fixed while a key stays plugged, and a new plug takes the
// smallest free id from 1 up.
//
// Every call takes the lock on a descriptor of its own, so calls from several threads or
// processes serialise alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/store/PinResult.h"
#include "sim/store/VirtualKey.h"

namespace ukeysim {

class KeyStore {
public:
    struct SlotEntry {
        uint32_t slotId = 0;
        std::string keyName;
    };

    struct KeyListing {
        std::string name;
        uint32_t slotId = 0;            // 0: not plugged
        std::optional<VirtualKey> key;  // absent when the file is damaged
        std::string error;              // why the key could not be read, else empty
    };

    // The folder named by UKEYSIM_HOME when set and non-empty, else
    // $XDG_DATA_HOME/ukeysim, else $HOME/.local/share/ukeysim.
    static std::filesystem::path defaultPath();

    // Whether opening looks for the temporaries of killed writers (a look through keys/ and
    // slots/). A caller that opens the store for every call looks once, at its start.
    enum class Leftovers { Remove, Keep };

    // Opens (and creates, if needed) the store folder; throws StoreError(Io) for a folder
    // refused as above.
    explicit KeyStore(std::filesystem::path folder, Leftovers leftovers = Leftovers::Remove);
    static KeyStore openDefault(Leftovers leftovers = Leftovers::Remove) {
        return KeyStore(defaultPath(), leftovers);
    }

    const std::filesystem::path& path() const { return m_folder; }
    std::filesystem::path keysPath() const { return m_folder / "keys"; }
    std::filesystem::path slotsPath() const { return m_folder / "slots"; }
    std::filesystem::path keyFile(std::string_view name) const;
    std::filesystem::path demoCaFile() const { return m_folder / "demo-ca.pem"; }
    // Replaces demoCaFile() atomically.
    void writeDemoCa(std::string_view pem);

    // Every key in the store, by name; damaged ones carry their error.
    std::vector<KeyListing> listKeys() const;
    // Plugged keys by ascending slot id; a key named by several slot files is plugged in
    // the lowest, and a slot naming a key without a file is left out.
    std::vector<SlotEntry> pluggedSlots() const;
    // 0 when the key is not plugged.
    uint32_t slotOf(std::string_view name) const;

    // Snapshots. Throw StoreError: NotFound (no key / empty slot), Denied or Corrupt. The
    // slot forms read only that slot's file: a slot that pluggedSlots() leaves out because it
    // names a key plugged in a lower slot still reads as that key.
    VirtualKey readKey(std::string_view name) const;
    VirtualKey readSlot(uint32_t slotId) const;

    // Runs change on the current key under the exclusive lock and writes the result back
    // atomically; when change throws, nothing is written. The key's name cannot be changed.
    // change must not call the store: it would wait for the lock it runs under.
    using Change = std::function<void(VirtualKey&)>;
    void modifyKey(std::string_view name, const Change& change);
    void modifySlot(uint32_t slotId, const Change& change);

    // Tries accounting is written back in the same transaction.
    PinResult verifyPin(uint32_t slotId, std::string_view pin);
    PinResult changePin(uint32_t slotId, std::string_view oldPin, std::string_view newPin);

    // Throws StoreError(Exists) when the name is taken, BadInput when invalid.
    void createKey(const VirtualKey& key);
    // Pulls it first when plugged.
    void deleteKey(std::string_view name);

    // Returns the slot id; plugging a plugged key returns its slot unchanged.
    uint32_t plug(std::string_view name);
    // False when the key was not plugged.
    bool pull(std::string_view name);

private:
    // The helpers below expect the caller to hold the lock.
    std::filesystem::path lockFile() const { return m_folder / ".lock"; }
    std::filesystem::path tempPath() const { return m_folder / ".tmp"; }
    std::vector<std::filesystem::path> temporaries() const;
    void removeStaleTemporaries() const;
    void removeTemporariesLocked() const;
    VirtualKey loadKeyFile(std::string_view name) const;
    void modifyLocked(const std::string& name, const Change& change);
    std::vector<SlotEntry> readSlots() const;
    std::vector<SlotEntry> pluggedSlotsLocked() const;
    std::string requireSlot(uint32_t slotId) const;
    static void requireKeyName(std::string_view name);

    std::filesystem::path m_folder;
};

}  // namespace ukeysim
