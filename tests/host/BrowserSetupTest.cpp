/*
 * Tests how BrowserSetup adds, checks and removes the PKCS#11 module in browsers' NSS databases.
 * Each test gets a home folder in a temporary root, runs actions on the Chromium database there or
 * on all databases of that home, and judges them by the returned outcome. Where nothing may
 * change, the folder's bytes are compared before and after. The failures are real ones: a child
 * process holds a lock, the database file is overwritten, the folder is made read-only. SetUp
 * changes the environment of the whole process, so the tests have to run one after another within
 * it.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "BuildConfig.h"
#include "host/BrowserSetup.h"
#include "host/NssModuleDatabase.h"

namespace fs = std::filesystem;
using Outcome = BrowserSetup::Outcome;
using Action = BrowserSetup::Action;

namespace {

// A home folder of its own with an empty key store for the simulated module.
class BrowserSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/browser-setup-XXXXXX";
        // mkdtemp writes the final name into the pattern, hence a local array and not a pointer to
        // a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "store");
        fs::permissions(m_root / "store", fs::perms::owner_all);
        ::setenv("UKEYSIM_HOME", (m_root / "store").c_str(), 1);
        home = m_root / "home";
        fs::create_directories(home);
    }
    void TearDown() override {
        std::error_code error;
        // With an error_code a failed removal does not throw out of the clean-up.
        fs::remove_all(m_root, error);
    }

    BrowserSetup setup() const { return BrowserSetup({"UKey", buildconfig::kP11ModulePath}); }
    BrowserDatabases::Database chromium() const {
        // SetUp does not create this folder, so a test's first action meets a home without a
        // database.
        return {BrowserDatabases::Browser::Chromium, {}, home / ".pki" / "nssdb"};
    }
    // Each file of the folder with its bytes.
    static std::map<std::string, std::string> contents(const fs::path& folder) {
        // Keyed by file name, so comparing two maps notices files that were added, removed or
        // changed.
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            files[entry.path().filename().string()] = bytes.str();
        }
        return files;
    }

    fs::path home;

private:
    fs::path m_root;
};

TEST_F(BrowserSetupTest, AddsTheModuleOnceChecksAndRemovesIt) {
    const BrowserSetup browsers = setup();
    // Each step starts from the state the one before left, so the order matters: the second Add
    // finds the module in place, and the Remove after the successful one finds it gone.
    const std::pair<Action, Outcome> steps[] = {
        {Action::Check, Outcome::NotRegistered}, {Action::Remove, Outcome::NotThere},
        {Action::Add, Outcome::Added},           {Action::Add, Outcome::AlreadyThere},
        {Action::Check, Outcome::Registered},    {Action::Remove, Outcome::Removed},
        {Action::Remove, Outcome::NotThere},     {Action::Check, Outcome::NotRegistered},
    };
    int step = 0;
    for (const auto& [action, outcome] : steps) {
        const BrowserSetup::Result result = browsers.run(action, chromium());
        EXPECT_EQ(result.outcome, outcome) << "step " << step << " " << result.error;
        ++step;
    }
    // Chromium's folder was made for the user alone.
    EXPECT_EQ(fs::status(chromium().folder).permissions(), fs::perms::owner_all);
}

TEST_F(BrowserSetupTest, WritesTheInstalledPathThroughNss) {
    ASSERT_EQ(setup().run(Action::Add, chromium()).outcome, Outcome::Added);
    // Reads the database through a handle of its own, so the test does not rest on BrowserSetup's
    // Check.
    const NssModuleDatabase database(chromium().folder, false);
    ASSERT_TRUE(database.isOpen()) << database.error();
    const std::vector<NssModuleDatabase::Module> modules = database.modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].name, "UKey");
    // The expected path has its symbolic links resolved, so registering a link's own path would
    // fail here.
    EXPECT_EQ(modules[0].library, fs::canonical(buildconfig::kP11ModulePath).string());
}

TEST_F(BrowserSetupTest, ReplacesAModuleOfItsNameWithAnotherLibrary) {
    fs::create_directories(chromium().folder);
    {
        // The inner block ends this handle before BrowserSetup opens the same database.
        NssModuleDatabase database(chromium().folder, true);
        ASSERT_TRUE(database.isOpen());
        // A library that loads but is not ours.
        ASSERT_TRUE(database.add({"UKey", "/usr/lib/softhsm/libsofthsm2.so"})) << database.error();
    }
    EXPECT_EQ(setup().run(Action::Add, chromium()).outcome, Outcome::Updated);
    EXPECT_EQ(setup().run(Action::Check, chromium()).outcome, Outcome::Registered);
}

TEST_F(BrowserSetupTest, SetsUpEveryFirefoxProfileRelativeOrAbsolute) {
    const fs::path firefox = home / ".mozilla" / "firefox";
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(firefox / "a.default");
    fs::create_directories(elsewhere);
    std::ofstream(firefox / "profiles.ini")
        << "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\n\n"
        << "[Profile1]\nName=other\nIsRelative=0\nPath=" << elsewhere.string() << "\n\n"
        << "[Profile2]\nName=gone\nIsRelative=1\nPath=gone\n";
    const std::vector<BrowserSetup::Result> results = setup().runAll(Action::Add, home);
    // Chromium's database comes first, then the three profiles in the order of the ini.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].outcome, Outcome::Added);
    EXPECT_EQ(results[1].database.profile, "default");
    EXPECT_EQ(results[1].outcome, Outcome::Added);
    EXPECT_EQ(results[2].database.folder, elsewhere);
    EXPECT_EQ(results[2].outcome, Outcome::Added);
    EXPECT_EQ(results[3].outcome, Outcome::Missing);
    // A profile folder that is missing is reported and stays missing, whereas Add makes
    // Chromium's.
    EXPECT_FALSE(fs::exists(firefox / "gone"));
}

// A child process holds SQLite's write lock on the certificate database, as a browser does
// while it writes, from when this returns until the returned pipe closes.
pid_t holdWriteLock(const fs::path& file, int* release) {
    // Through ready the child tells that it has the lock; hold keeps it waiting until the test is
    // done. The lock needs a process of its own because fcntl locks do not conflict within one
    // process.
    int hold[2];
    int ready[2];
    if (::pipe(hold) != 0 || ::pipe(ready) != 0) {
        return -1;
    }
    // Each side closes the pipe ends it does not use. If the child kept hold[1], its read would
    // never see the end of the pipe; if the parent kept ready[1], it would wait forever for a
    // child that failed.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(hold[1]);
        ::close(ready[0]);
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The locked byte lies 1 GiB into the file. fcntl accepts a range past the end, so a small
        // database can be locked without growing.
        lock.l_start = 0x40000000;
        lock.l_len = 1;
        char byte = 0;
        // The chain stops at the first failure, before the byte is sent. With the lock held, read
        // blocks until the parent closes its end and then returns 0, which is not an error, so the
        // child ends with 0. _exit keeps the forked copy from running the test program's exit
        // handlers.
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::write(ready[1], "L", 1) != 1 ||
            ::read(hold[0], &byte, 1) < 0) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    char byte = 0;
    // A child that ends without the lock closes the pipe unwritten: read gives 0 and the caller
    // gets -1.
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    *release = hold[1];
    return locked ? child : -1;
}

TEST_F(BrowserSetupTest, LeavesADamagedOrLockedDatabaseAsItWas) {
    ASSERT_EQ(setup().run(Action::Add, chromium()).outcome, Outcome::Added);
    // Adding and removing leaves a valid database without the module, so the next Add has
    // something to write and meets the lock.
    ASSERT_EQ(setup().run(Action::Remove, chromium()).outcome, Outcome::Removed);
    const fs::path folder = chromium().folder;
    {
        int release = -1;
        const pid_t child = holdWriteLock(folder / "cert9.db", &release);
        ASSERT_GT(child, 0);
        const auto before = contents(folder);
        EXPECT_EQ(setup().run(Action::Add, chromium()).outcome, Outcome::Locked);
        EXPECT_EQ(contents(folder), before);
        ::close(release);
        ::waitpid(child, nullptr, 0);
    }
    std::ofstream(folder / "cert9.db", std::ios::trunc) << "not a database";
    const auto before = contents(folder);
    const BrowserSetup::Result result = setup().run(Action::Add, chromium());
    EXPECT_EQ(result.outcome, Outcome::Damaged);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(contents(folder), before);
    EXPECT_EQ(setup().run(Action::Check, chromium()).outcome, Outcome::Damaged);
}

TEST_F(BrowserSetupTest, LeavesAReadOnlyDatabaseAsItWas) {
    ASSERT_EQ(setup().run(Action::Check, chromium()).outcome, Outcome::NotRegistered);
    fs::create_directories(chromium().folder);
    { NssModuleDatabase made(chromium().folder, true); }
    const fs::path folder = chromium().folder;
    // Root writes whatever the mode says: a read-only mount of the folder, in a mount
    // namespace of this test process alone.
    if (::geteuid() == 0) {
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
        // Propagation is turned off first, or the mounts below could spread to the namespace this
        // one was copied from.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        // Binding the folder to itself makes it a mount point, which the next call can turn
        // read-only without touching the rest of the file system.
        ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
            0);
    } else {
        // Read and search permission let the files be opened, but none be created or deleted in
        // the folder.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto before = contents(folder);
    EXPECT_EQ(setup().run(Action::Add, chromium()).outcome, Outcome::ReadOnly);
    // The module is not registered here, yet the outcome is ReadOnly, where a writable database
    // gives NotThere.
    EXPECT_EQ(setup().run(Action::Remove, chromium()).outcome, Outcome::ReadOnly);
    EXPECT_EQ(setup().run(Action::Check, chromium()).outcome, Outcome::NotRegistered);
    EXPECT_EQ(contents(folder), before);
    // Undone before TearDown, which could not delete the files otherwise.
    if (::geteuid() == 0) {
        ::umount(folder.c_str());
    } else {
        fs::permissions(folder, fs::perms::owner_all);
    }
}

}  // namespace
