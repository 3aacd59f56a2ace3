#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "app/CFileLock.h"

namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lockprobeXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_lock = m_dir / "ToolApp.lock";
    }
    void TearDown() override { fs::remove_all(m_dir); }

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
    ASSERT_EQ(first.ReadLine(), "running argc=1\n");

    ChildProcess second = Probe(m_lock);
    EXPECT_EQ(second.Wait(), 2);
    const std::string log = second.Stderr();
    EXPECT_NE(log.find("Set write lock filed errno ="), std::string::npos) << log;
    EXPECT_NE(log.find("Write lock already set by Pid = " + std::to_string(first.Pid()) + " !!!"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(m_lock));
    EXPECT_EQ(kill(first.Pid(), 0), 0) << "the first instance must still run";

    EXPECT_EQ(first.Wait(), 0);
    EXPECT_FALSE(fs::exists(m_lock)) << "an ordinary quit deletes the lock file";
}

TEST_F(SingleInstanceTest, LeftoverLockFileWithoutHolderBlocksNothing) {
    std::ofstream(m_lock) << "";
    ChildProcess probe = Probe(m_lock, {"--any", "args"});
    EXPECT_EQ(probe.ReadLine(), "running argc=1\n") << "arguments are ignored";
    EXPECT_EQ(probe.Wait(), 0);
}

TEST_F(SingleInstanceTest, LockFileIsOpenToEveryUser) {
    const mode_t old = umask(022);
    ChildProcess probe = Probe(m_lock);
    ASSERT_EQ(probe.ReadLine(), "running argc=1\n");
    EXPECT_EQ(fs::status(m_lock).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    umask(old);
}

TEST_F(SingleInstanceTest, UnopenableLockPathExitsTwoWithOwnerPidZero) {
    ChildProcess probe = Probe(m_dir / "missing" / "ToolApp.lock");
    EXPECT_EQ(probe.Wait(), 2);
    const std::string log = probe.Stderr();
    EXPECT_NE(log.find("Open File Err!!! errno = 0x2"), std::string::npos) << log;
    EXPECT_NE(log.find("Write lock already set by Pid = 0 !!!"), std::string::npos) << log;
}

TEST_F(SingleInstanceTest, PlantedSymbolicLinkIsNeverFollowed) {
    const fs::path target = m_dir / "victim";
    std::ofstream(target) << "keep";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, m_lock);

    ChildProcess probe = Probe(m_lock);
    EXPECT_EQ(probe.Wait(), 2);
    EXPECT_TRUE(fs::is_symlink(m_lock));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

TEST(FileLockTest, LockGetReportsTheHolder) {
    char path[] = "/tmp/lockgetXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    int pid = -1;
    EXPECT_EQ(FL::g_fileLock.Lock_Get(fd, &pid), FL::CFileLock::LOCK_NONE);
    EXPECT_EQ(pid, -1);

    for (const short type : {F_RDLCK, F_WRLCK}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            const int own = open(path, O_RDWR);
            struct flock lock = {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            fcntl(own, F_SETLK, &lock);
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        EXPECT_EQ(FL::g_fileLock.Lock_Get(fd, &pid),
                  type == F_RDLCK ? FL::CFileLock::LOCK_READ_HELD : FL::CFileLock::LOCK_WRITE_HELD);
        EXPECT_EQ(pid, holder);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    }
    // A failed query reads as a write lock held by pid 0.
    EXPECT_EQ(FL::g_fileLock.Lock_Get(-1, &pid), FL::CFileLock::LOCK_WRITE_HELD);
    EXPECT_EQ(pid, 0);
    close(fd);
    unlink(path);
}

// The real program on the fixed lock path.
TEST(ProgramTest, SecondProgramInstanceExitsTwo) {
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    ChildProcess first({UKEYTOOL_PATH}, env);
    // Wait until the first one holds the lock.
    for (int i = 0; i < 200; ++i) {
        int fd = open("/tmp/ToolApp_ZEDA.lock", O_RDWR);
        int pid = 0;
        const bool held = fd >= 0 && FL::g_fileLock.Lock_Get(fd, &pid) == 3 && pid == first.Pid();
        if (fd >= 0) {
            close(fd);
        }
        if (held) {
            break;
        }
        usleep(50 * 1000);
    }
    ChildProcess second({UKEYTOOL_PATH, "ignored-argument"}, env);
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_EQ(kill(first.Pid(), 0), 0);
    kill(first.Pid(), SIGTERM);
    first.Wait();
}
