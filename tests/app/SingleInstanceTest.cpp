/*
 * Tests the single-instance lock at three depths: the lock probe on a path in a temporary folder,
 * Lock_Get called directly, and the real program on app::kLockFilePath. Rivals are real processes,
 * since record locks of one process never conflict with each other. Where a running holder is
 * needed, the test first waits for a sign of its lock, a line of output or WaitForLockHolder, and
 * only then starts the second process and judges its exit status and log. The program tests share
 * one fixed path, so they must not run side by side and have to leave it free.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "app/CFileLock.h"
#include "app/SingleInstance.h"

namespace fs = std::filesystem;

namespace {

// Another process holding a record lock of the given type over the whole file.
class LockHolder {
public:
    // Returns once the child has been through its fcntl call: the parent blocks on the pipe until
    // the child writes a byte. The child has to take the lock itself, because record locks belong
    // to a process and are not inherited through fork.
    LockHolder(const char* path, short type) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // A read lock needs a descriptor open for reading, a write lock one open for writing.
            const int fd = open(path, type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock lock = {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            fcntl(fd, F_SETLK, &lock);
            (void)!write(ready[1], "x", 1);
            // The lock lasts only as long as this process and its descriptor, so the child sleeps
            // until the destructor kills it.
            pause();
            // Skips the exit handlers and stream buffers copied from the test process, which are
            // the parent's to run and flush.
            _exit(0);
        }
        char byte;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        close(ready[1]);
    }
    // Waiting after the kill reaps the child, so its lock is gone before the next step of the test
    // runs.
    ~LockHolder() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // A copy would kill and wait for the same pid a second time, when it may already belong to
    // another process.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lockprobeXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_lock = m_dir / "ToolApp.lock";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The probe takes lockPath out of its arguments before CommandLine sees them, so a start
    // without extra arguments reports argc=1, the program name alone.
    ChildProcess Probe(const fs::path& lockPath, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {LOCK_PROBE_PATH, lockPath.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return ChildProcess(argv);
    }

    fs::path m_dir;
    fs::path m_lock;
};

}  // namespace

TEST_F(SingleInstanceTest, SecondInstanceExitsTwoWhileTheFirstRunsOn) {
    ChildProcess first = Probe(m_lock);
    // The probe prints this from inside the callback of RunSingleInstance, so reading it first
    // makes sure the second start meets a running instance.
    ASSERT_EQ(first.ReadLine(), "running argc=1\n");

    ChildProcess second = Probe(m_lock);
    EXPECT_EQ(second.Wait(), 2);
    const std::string log = second.Stderr();
    EXPECT_NE(log.find("not started: another instance (pid " + std::to_string(first.Pid())),
              std::string::npos)
        << log;
    // The odd spelling is part of the logged text and has to match it letter for letter.
    EXPECT_NE(log.find("Set write lock filed errno ="), std::string::npos) << log;
    EXPECT_NE(log.find("Write lock already set by Pid = " + std::to_string(first.Pid()) + " !!!"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(m_lock));
    // Signal 0 delivers nothing; kill only reports whether the process exists.
    EXPECT_EQ(kill(first.Pid(), 0), 0) << "the first instance must still run";

    EXPECT_EQ(first.Wait(), 0);
    EXPECT_FALSE(fs::exists(m_lock)) << "an ordinary quit deletes the lock file";
}

// What counts is a lock held by a live process, not the presence of the file. The extra arguments
// also show that the framework still gets argc=1.
TEST_F(SingleInstanceTest, LeftoverLockFileWithoutHolderBlocksNothing) {
    std::ofstream(m_lock) << "";
    ChildProcess probe = Probe(m_lock, {"--any", "args"});
    EXPECT_EQ(probe.ReadLine(), "running argc=1\n") << "arguments are ignored";
    EXPECT_EQ(probe.Wait(), 0);
}

TEST_F(SingleInstanceTest, LockFileIsOpenToEveryUser) {
    // The probe inherits this mask. It would turn a file created with 0666 into 0644, so finding
    // 0666 below shows that the mode does not depend on the caller's mask.
    const mode_t old = umask(022);
    ChildProcess probe = Probe(m_lock);
    ASSERT_EQ(probe.ReadLine(), "running argc=1\n");
    EXPECT_EQ(fs::status(m_lock).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    umask(old);
}

TEST_F(SingleInstanceTest, LockThatCannotBeTakenStopsTheStartWithTheRealReason) {
    struct Case {
        const char* name;
        // Prepares the obstacle inside the test's folder and returns the path to hand to the
        // probe.
        std::function<fs::path(const fs::path& dir)> plant;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"unopenable", [](const fs::path& dir) { return dir / "missing" / "ToolApp.lock"; },
         "not started: cannot open the lock file"},
        {"fifo",
         [](const fs::path& dir) {
             // The FIFO is expected to be turned down for its type, while the folder below is
             // expected to fail at the open already; hence the different reasons.
             const fs::path path = dir / "fifo.lock";
             mkfifo(path.c_str(), 0666);
             return path;
         },
         "is not a regular file"},
        {"folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "folder.lock");
             return dir / "folder.lock";
         },
         "not started: cannot open the lock file"},
    };
    for (const Case& c : cases) {
        ChildProcess probe = Probe(c.plant(m_dir));
        EXPECT_EQ(probe.Wait(), 2) << c.name;
        const std::string log = probe.Stderr();
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
        // Lock_Get gives pid 0 when its query fails. That number in the log would mean a failure
        // had been reported as a lock holder.
        EXPECT_EQ(log.find("Pid = 0"), std::string::npos) << c.name << ": " << log;
    }
}

TEST_F(SingleInstanceTest, ReadLockOfAnotherProcessKeepsTheToolOut) {
    std::ofstream(m_lock) << "";
    // A read lock can be shared among readers but still conflicts with the write lock an instance
    // needs. The log must name it as a read lock.
    const LockHolder holder(m_lock.c_str(), F_RDLCK);
    ChildProcess probe = Probe(m_lock);
    EXPECT_EQ(probe.Wait(), 2);
    const std::string log = probe.Stderr();
    EXPECT_NE(log.find("Read lock already set by Pid = " + std::to_string(holder.Pid())),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(m_lock)) << "a refused start never removes the file";
}

TEST_F(SingleInstanceTest, PlantedSymbolicLinkIsNeverFollowed) {
    const fs::path target = m_dir / "victim";
    std::ofstream(target) << "keep";
    // Mode 0600 makes a followed link visible: the lock file is opened to every user, so a change
    // made through the link would show up as 0666 on the target.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, m_lock);

    ChildProcess probe = Probe(m_lock);
    EXPECT_EQ(probe.Wait(), 2);
    EXPECT_TRUE(fs::is_symlink(m_lock));
    // fs::status follows the link's target, so this reads the mode of the file itself.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

// Users other than the test's own; starting as them needs root.
constexpr uid_t kFileOwner = 1;
// Runs the first instance, on a file that belongs to kFileOwner.
constexpr uid_t kUserB = 65534;
// Neither owns the planted file nor runs the first instance.
constexpr uid_t kUserC = 2;

// Opens the folder up first, since mkdtemp creates it with 0700 and the other users could not
// enter it. Then, for a planted file of each mode, user B must get an instance running, and every
// later start must be refused with B's pid, whoever makes it.
TEST_F(SingleInstanceTest, LockFileLeftByAnotherUserStopsNoOneAndOneInstanceRunsStill) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "starting as other users needs root";
    }
    // A shared folder as /tmp is: everyone writes, only owners remove.
    fs::permissions(m_dir, fs::perms::all | fs::perms::sticky_bit);
    // To user B the file is closed with 0600, only readable with 0644 and writable with 0666.
    for (const mode_t mode : {0600, 0644, 0666}) {
        SCOPED_TRACE(mode);
        std::ofstream(m_lock) << "";
        ASSERT_EQ(chown(m_lock.c_str(), kFileOwner, kFileOwner), 0);
        // Set explicitly, because the mode of the file created above depends on the umask.
        ASSERT_EQ(chmod(m_lock.c_str(), mode), 0);
        const std::string uidB = "LOCK_PROBE_UID=" + std::to_string(kUserB);
        ChildProcess userB({LOCK_PROBE_PATH, m_lock.string()}, {uidB});
        ASSERT_EQ(userB.ReadLine(), "running argc=1\n") << userB.Stderr();

        // User B again, the file's owner, an unrelated user and root, who may open the file
        // whatever its mode.
        for (const uid_t other : {kUserB, kFileOwner, kUserC, uid_t{0}}) {
            const std::string uid = "LOCK_PROBE_UID=" + std::to_string(other);
            ChildProcess second({LOCK_PROBE_PATH, m_lock.string()}, {uid});
            EXPECT_EQ(second.Wait(), 2) << other;
            const std::string log = second.Stderr();
            EXPECT_NE(log.find("(pid " + std::to_string(userB.Pid()) + ")"), std::string::npos)
                << other << ": " << log;
        }
        EXPECT_EQ(userB.Wait(), 0);
        EXPECT_TRUE(fs::exists(m_lock)) << "another user's file stays";
        // One entry, the planted file, may remain: anything user B's instance created beside it
        // must be gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
            << "the user's own lock file goes at quit";
        fs::remove(m_lock);
    }
}

TEST(FileLockTest, LockGetReportsTheHolder) {
    char path[] = "/tmp/lockgetXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    int pid = -1;
    // With no lock held the pid argument stays as it was, here -1.
    EXPECT_EQ(FL::g_fileLock.Lock_Get(fd, &pid), FL::CFileLock::LOCK_NONE);
    EXPECT_EQ(pid, -1);

    for (const short type : {F_RDLCK, F_WRLCK}) {
        // Lives for one round, so its lock is released before the next type is tried.
        const LockHolder holder(path, type);
        EXPECT_EQ(FL::g_fileLock.Lock_Get(fd, &pid),
                  type == F_RDLCK ? FL::CFileLock::LOCK_READ_HELD : FL::CFileLock::LOCK_WRITE_HELD);
        EXPECT_EQ(pid, holder.Pid());
    }
    // A failed query reads as a write lock held by pid 0.
    EXPECT_EQ(FL::g_fileLock.Lock_Get(-1, &pid), FL::CFileLock::LOCK_WRITE_HELD);
    EXPECT_EQ(pid, 0);
    close(fd);
    unlink(path);
}

namespace {

// Lets Qt run without a display.
const std::vector<std::string> kProgramEnv = {"QT_QPA_PLATFORM=offscreen"};

// Waits until the program holds the lock on the fixed path.
bool WaitForLockHolder(pid_t pid) {
    // 200 rounds of 50 ms give the program about 10 seconds. The file is opened anew in each
    // round, because it may not exist yet or may have been replaced since.
    for (int i = 0; i < 200; ++i) {
        int fd = open(app::kLockFilePath, O_RDWR);
        int owner = 0;
        // Comparing the owner keeps a lock held by some other process from passing as this
        // program's start.
        const bool held = fd >= 0 && FL::g_fileLock.Lock_Get(fd, &owner) == 3 && owner == pid;
        if (fd >= 0) {
            close(fd);
        }
        if (held) {
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

}  // namespace

// The real program on the fixed lock path.
TEST(ProgramTest, SecondProgramInstanceRaisesTheFirstAndExitsTwo) {
    const std::vector<std::string> env = kProgramEnv;
    ChildProcess first({UKEYTOOL_PATH}, env);
    ASSERT_TRUE(WaitForLockHolder(first.Pid()));
    std::vector<std::string> secondEnv = env;
    // The token is given to the second start alone, so the first can only log its use if it was
    // handed over.
    secondEnv.emplace_back("XDG_ACTIVATION_TOKEN=second-start-token");
    ChildProcess second({UKEYTOOL_PATH, "ignored-argument"}, secondEnv);
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_TRUE(first.WaitForOutput(
        "Second start: window brought to the front with its activation token", 10000));
    EXPECT_EQ(kill(first.Pid(), 0), 0);
    // An orderly quit also removes the lock file, which leaves the fixed path free for the
    // following tests.
    kill(first.Pid(), SIGTERM);
    first.Wait();
}

// A listening socket where the program knocks, in a runtime folder of its own.
class KnockListener {
public:
    // Has to exist before the program starts, which is then pointed at the folder through
    // runtimeVariable. The socket is non-blocking so that knocked can find that nobody came
    // instead of waiting.
    KnockListener() {
        char pattern[] = "/tmp/knockXXXXXX";
        m_dir = mkdtemp(pattern) != nullptr ? pattern : "";
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string path = m_dir + "/org.ukeytool.UKeyTool.socket";
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        (void)!bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        (void)!listen(m_fd, 4);
    }
    ~KnockListener() {
        close(m_fd);
        fs::remove_all(m_dir);
    }
    std::string runtimeVariable() const { return "XDG_RUNTIME_DIR=" + m_dir; }
    // What the knock said, once the knocking program has ended; none without a knock.
    std::optional<std::string> knocked() const {
        // A connection stays queued, with the data sent on it, after the knocking process has
        // ended. Asking only after that end makes a missing connection final.
        const int peer = accept(m_fd, nullptr, nullptr);
        if (peer < 0) {
            return std::nullopt;
        }
        char buffer[512];
        const ssize_t got = read(peer, buffer, sizeof buffer);
        close(peer);
        // A connection that sent nothing gives an empty string, which stays distinct from no
        // connection at all.
        return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    }

private:
    std::string m_dir;
    int m_fd = -1;
};

TEST(ProgramTest, OnlyAStartRefusedByAnInstanceKnocksWithItsActivationToken) {
    struct Case {
        const char* name;
        // Blocks the fixed lock path and returns the process holding it, or null where no holder
        // is involved.
        std::function<std::unique_ptr<LockHolder>()> plant;
        bool knocks;
    };
    const Case cases[] = {
        {"instance",
         [] {
             // LockHolder opens the file without creating it, so it must exist beforehand.
             std::ofstream(app::kLockFilePath) << "";
             return std::make_unique<LockHolder>(app::kLockFilePath, F_WRLCK);
         },
         true},
        {"read lock",
         [] {
             std::ofstream(app::kLockFilePath) << "";
             return std::make_unique<LockHolder>(app::kLockFilePath, F_RDLCK);
         },
         false},
        {"unopenable",
         [] {
             // A folder cannot be opened for writing, so the lock fails with no other process
             // involved.
             fs::create_directory(app::kLockFilePath);
             return nullptr;
         },
         false},
    };
    for (const Case& c : cases) {
        // A new listener for each case, so a knock from an earlier case cannot be counted here.
        const KnockListener listener;
        const std::unique_ptr<LockHolder> holder = c.plant();
        ChildProcess start({UKEYTOOL_PATH},
                           {"QT_QPA_PLATFORM=offscreen", listener.runtimeVariable(),
                            "XDG_ACTIVATION_TOKEN=launcher-token-1"});
        EXPECT_EQ(start.Wait(), 2) << c.name;
        EXPECT_EQ(listener.knocked(),
                  c.knocks ? std::optional<std::string>("launcher-token-1") : std::nullopt)
            << c.name;
        EXPECT_NE(start.Stderr().find("not started: "), std::string::npos) << c.name;
        // Handles both the files and the folder the cases plant.
        fs::remove_all(app::kLockFilePath);
    }
}

TEST(ProgramTest, HelpAndVersionAnswerWithoutStartingTheTool) {
    for (const char* option : {"--help", "--version"}) {
        ChildProcess tool({UKEYTOOL_PATH, option}, kProgramEnv);
        const std::string first = tool.ReadLine();
        EXPECT_EQ(tool.Wait(), 0) << option;
        EXPECT_NE(first.find("UKeyTool"), std::string::npos) << option << ": " << first;
        // The options have to be answered without leaving a lock file behind.
        EXPECT_FALSE(fs::exists(app::kLockFilePath)) << option;
    }
}

// The environment names a platform that does not exist, so the program can only reach its lock if
// '-platform minimal' gets through to Qt and overrides it.
TEST(ProgramTest, UnknownOptionIsNamedOnceAndQtOptionsStillWork) {
    ChildProcess tool({UKEYTOOL_PATH, "--frobnicate", "-platform", "minimal"},
                      {"QT_QPA_PLATFORM=no-such-platform"});
    ASSERT_TRUE(WaitForLockHolder(tool.Pid())) << "-platform was not handed to Qt";
    kill(tool.Pid(), SIGTERM);
    EXPECT_EQ(tool.Wait(), 0);
    const std::string log = tool.Stderr();
    EXPECT_NE(log.find("unknown option '--frobnicate'"), std::string::npos) << log;
    EXPECT_EQ(log.find("'-platform'"), std::string::npos) << log;
}

TEST(ProgramTest, EndingSignalsQuitTheOrderlyWayAndRemoveTheLockFile) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ChildProcess tool({UKEYTOOL_PATH}, kProgramEnv);
        // The lock file must have been there first, or its absence at the end would prove nothing.
        ASSERT_TRUE(WaitForLockHolder(tool.Pid())) << signalNumber;
        kill(tool.Pid(), signalNumber);
        // Status 0 means the program ended by itself; death by the signal would not be a normal
        // exit.
        EXPECT_EQ(tool.Wait(), 0) << signalNumber;
        EXPECT_FALSE(fs::exists(app::kLockFilePath)) << signalNumber;
    }
}

TEST(ProgramTest, RefusedModuleSettingIsNamedAndNeverBlocksTheStart) {
    char pattern[] = "/tmp/settinghomeXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const fs::path setting = home / ".config" / "UKeyTool" / "UKeyTool.conf";
    fs::create_directories(setting.parent_path());
    // Both variables point into the temporary home, which keeps the settings of whoever runs the
    // test out of it.
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / ".config").string()};

    // Typed on the command line: the reason at once, and no start.
    ChildProcess typed({UKEYTOOL_PATH, "--module", "libsofthsm2.so"}, env);
    // Status 1 tells a refused argument from a refused lock, which gives 2.
    EXPECT_EQ(typed.Wait(), 1);
    EXPECT_NE(typed.Stderr().find("module 'libsofthsm2.so' (--module) refused"), std::string::npos);

    // Stored: the reason, and the tool starts on the UKey.
    const std::vector<std::function<void()>> plants = {
        [&] { mkfifo(setting.c_str(), 0600); },
        [&] { std::ofstream(setting) << "[General]\nTokenModule=/" << std::string(9 << 20, 'a'); },
        [&] { std::ofstream(setting) << "[General]\nTokenModule=/" << std::string(5000, 'a'); },
    };
    for (size_t i = 0; i < plants.size(); ++i) {
        // Needed before the next plant: opening the FIFO of the first round for writing would
        // block with no reader.
        fs::remove(setting);
        plants[i]();
        ChildProcess tool({UKEYTOOL_PATH}, env);
        EXPECT_TRUE(WaitForLockHolder(tool.Pid())) << i;
        kill(tool.Pid(), SIGTERM);
        EXPECT_EQ(tool.Wait(), 0) << i;
        const std::string log = tool.Stderr();
        // Either message will do, since a file may be refused as a whole or only for its value.
        // The log is cut to 300 characters because it may quote a value thousands long.
        EXPECT_TRUE(log.find("not read: it is no regular file") != std::string::npos ||
                    log.find("(TokenModule=) refused") != std::string::npos)
            << i << ": " << log.substr(0, 300);
    }
    fs::remove_all(home);
}

TEST(ProgramTest, AModuleWhoseInitialiseNeverReturnsDoesNotHoldTheToolHostage) {
    char pattern[] = "/tmp/hangingmoduleXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen", std::string("UKEYSIM_HOME=") + pattern,
        "UKEY_P11WRAP_MODULE=" SIM_P11_MODULE_PATH, "UKEY_P11WRAP_INIT=hang"};
    ChildProcess tool({UKEYTOOL_PATH, "--module", P11WRAP_MODULE_PATH}, env);
    ASSERT_TRUE(WaitForLockHolder(tool.Pid()));
    usleep(500 * 1000);  // the module's C_Initialize is stuck by now
    kill(tool.Pid(), SIGTERM);
    // The limit of 30 seconds turns a tool stuck behind its module into a failure instead of a
    // hung test run.
    EXPECT_EQ(tool.WaitWithin(30000), 0) << "SIGTERM must end the tool";
    fs::remove_all(pattern);
}
