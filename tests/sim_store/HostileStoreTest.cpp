// The store against files and links that another process, or another local user, planted in
// it: nothing blocks, nothing is written outside the store, leftovers are cleaned away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "TempStore.h"
#include "sim/store/StoreError.h"

using ukeysim::KeyStore;
using ukeysim::StoreError;

namespace fs = std::filesystem;

namespace {

constexpr char kPin[] = "pin-123456";
constexpr uid_t kNobody = 65534;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The kind of StoreError the call throws; fails the test when it throws none.
StoreError::Kind kindThrown(const std::function<void()>& call, std::string* message = nullptr) {
    try {
        call();
    } catch (const StoreError& e) {
        if (message != nullptr) {
            *message = e.what();
        }
        return e.kind();
    }
    ADD_FAILURE() << "no StoreError";
    return StoreError::Kind::Io;
}

class HostileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.createKey(TempStore::makeKey("k1", kPin));
        store.plug("k1");
    }
    fs::path keys() const { return store.keysPath(); }

    TempStore temp;
    KeyStore& store = temp.store();
};

TEST_F(HostileStoreTest, NonRegularFilesAreRefusedAsDamagedWithoutBlocking) {
    struct Plant {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const fs::path outside = temp.path().string() + "-outside";
    std::ofstream(outside) << "{}";
    const std::vector<Plant> plants = {
        {"FIFO", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }},
        {"link", [&](const fs::path& file) { fs::create_symlink(outside, file); }},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const Plant& plant : plants) {
        fs::remove_all(keys() / "k1.json");
        plant.make(keys() / "k1.json");
        ::mkfifo((store.slotsPath() / "7").c_str(), 0600);
        // On another thread, so that a reader blocked in open() fails the test instead of
        // hanging it; a writer on the FIFOs releases such a reader.
        auto reading = std::async(std::launch::async, [this] {
            std::string message;
            const StoreError::Kind kind = kindThrown([this] { store.readSlot(1); }, &message);
            return std::make_pair(
                kind, message + " / slots " + std::to_string(store.pluggedSlots().size()));
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << plant.what << ": the reader blocked";
            for (const fs::path& fifo : {keys() / "k1.json", store.slotsPath() / "7"}) {
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            }
        }
        const auto [kind, message] = reading.get();
        EXPECT_EQ(kind, StoreError::Kind::Corrupt) << plant.what;
        EXPECT_NE(message.find("is damaged: it is not a regular file / slots 1"), std::string::npos)
            << plant.what << ": " << message;
        fs::remove(store.slotsPath() / "7");
    }
    EXPECT_EQ(contentOf(outside), "{}");
    fs::remove(outside);
}

TEST_F(HostileStoreTest, WritesNeverFollowALinkPlantedAtATemporaryName) {
    const fs::path victim = temp.path().string() + "-victim";
    std::ofstream(victim) << "keep";
    for (const fs::path& folder : {keys(), store.slotsPath()}) {
        for (const char* name : {".k1.json.tmp", ".2.tmp", ".k2.json.tmp"}) {
            fs::create_symlink(victim, folder / name);
        }
    }
    store.modifyKey("k1", [](ukeysim::VirtualKey& key) { key.label = "changed"; });
    store.createKey(TempStore::makeKey("k2", kPin));
    store.plug("k2");
    EXPECT_EQ(contentOf(victim), "keep");
    EXPECT_EQ(store.readKey("k1").label, "changed");
    EXPECT_EQ(store.slotOf("k2"), 2u);
    fs::remove(victim);
}

TEST_F(HostileStoreTest, TemporariesOfAKilledWriterGoOnDeleteAndOnOpen) {
    const std::string secrets = temp.fileBytes("k1");
    const std::vector<fs::path> leftovers = {
        store.path() / ".tmp" / ".k1.json.Ab12Cd",
        keys() / ".k1.json.tmp",  // an earlier version's name
        store.slotsPath() / ".1.tmp",
    };
    for (const fs::path& file : leftovers) {
        std::ofstream(file) << secrets;
    }
    store.deleteKey("k1");
    for (const fs::path& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
        std::ofstream(file) << secrets;
    }
    const KeyStore reopened(store.path());
    for (const fs::path& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
}

TEST_F(HostileStoreTest, StoreFolderOthersCouldPlantFilesInIsRefused) {
    struct Case {
        const char* what;
        fs::path folder;
        std::function<void(const fs::path&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"store writable by others", store.path(),
         [](const fs::path& f) { ::chmod(f.c_str(), 0777); }, "group or others may write it"},
        {"keys writable by group", keys(), [](const fs::path& f) { ::chmod(f.c_str(), 0770); },
         "group or others may write it"},
        {"store of another user", store.path(),
         [](const fs::path& f) { (void)!::chown(f.c_str(), kNobody, kNobody); },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        if (std::string(c.reason) == "belongs to another user" && ::geteuid() != 0) {
            continue;  // only root can give a folder away
        }
        c.spoil(c.folder);
        std::string message;
        EXPECT_EQ(kindThrown([&] { KeyStore refused(store.path()); }, &message),
                  StoreError::Kind::Io)
            << c.what;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("UKEYSIM_ALLOW_SHARED_STORE=1"), std::string::npos) << message;

        ::setenv("UKEYSIM_ALLOW_SHARED_STORE", "1", 1);
        EXPECT_NO_THROW(KeyStore allowed(store.path())) << c.what;
        ::unsetenv("UKEYSIM_ALLOW_SHARED_STORE");
        (void)!::chown(c.folder.c_str(), ::geteuid(), ::getegid());
        ::chmod(c.folder.c_str(), 0700);
    }
}

TEST_F(HostileStoreTest, UnreadableKeyFileIsPermissionDeniedNotMissingNorDamaged) {
    // Root reads every file, so the reader runs as another user that owns the store.
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(store.path())) {
            (void)!::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        (void)!::chown(store.path().c_str(), kNobody, kNobody);
    }
    ::chmod(store.keyFile("k1").c_str(), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(10);
        }
        try {
            KeyStore(store.path()).readSlot(1);
        } catch (const StoreError& e) {
            const bool denied =
                e.kind() == StoreError::Kind::Denied &&
                std::string(e.what()).find("permission denied") != std::string::npos;
            ::_exit(denied ? 0 : 11);
        }
        ::_exit(12);
    }
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: wrong error, 12: no error";
    ::chmod(store.keyFile("k1").c_str(), 0600);
}

}  // namespace
