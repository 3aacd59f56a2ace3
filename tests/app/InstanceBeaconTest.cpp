#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest/QTest>

#include <cstring>
#include <string>

#include "app/InstanceBeacon.h"

namespace {

const char kRaised[] = "Second start: window brought to the front";
const char kWithToken[] = "with its activation token";

sockaddr_un BeaconAddress(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// A start's knock, said by hand: the connection stays open until close().
int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = BeaconAddress(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class InstanceBeaconTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_path = InstanceBeacon::socketPath();
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    bool raised() {
        return QTest::qWaitFor([this] { return m_window.isVisible(); });
    }

    QTemporaryDir m_runtime;
    std::string m_path;
    QWidget m_window;
};

}  // namespace

TEST_F(InstanceBeaconTest, SocketLeftByAKilledToolIsTakenOverAndAGoneBeaconRemovesOnlyItsOwn) {
    ASSERT_EQ(m_path,
              m_runtime.filePath(QStringLiteral("org.ukeytool.UKeyTool.socket")).toStdString());
    const sockaddr_un address = BeaconAddress(m_path);
    const int left = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(left);
    {
        const InstanceBeacon beacon(&m_window);
        ASSERT_TRUE(beacon.isListening());
        struct stat info = {};
        ASSERT_EQ(stat(m_path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_TRUE(InstanceBeacon::knock());
        EXPECT_TRUE(raised());
    }
    EXPECT_NE(access(m_path.c_str(), F_OK), 0) << "the socket stayed";

    // A later instance, started once this one let go of the lock, keeps its socket.
    {
        const InstanceBeacon beacon(&m_window);
        unlink(m_path.c_str());
        const int later = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(later, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(later);
    }
    EXPECT_EQ(access(m_path.c_str(), F_OK), 0) << "a later instance's socket was removed";
}

TEST_F(InstanceBeaconTest, OnlyAWellFormedTokenIsTakenAndALongKnockIsAnsweredAtOnce) {
    struct Case {
        const char* name;
        QByteArray said;
        bool staysOpen;
        bool withToken;
    };
    const Case cases[] = {
        {"token", "launcher-token-1", false, true},
        {"nothing", "", false, false},
        {"a space", "two words", false, false},
        {"a control character", "token\n", false, false},
        {"longest token", QByteArray(255, 't'), false, true},
        {"one byte too long", QByteArray(256, 't'), false, false},
        {"far too long and never ending", QByteArray(4096, 't'), true, false},
    };
    const InstanceBeacon beacon(&m_window);
    ASSERT_TRUE(beacon.isListening());
    for (const Case& c : cases) {
        m_window.hide();
        testing::internal::CaptureStdout();
        const int fd = ConnectTo(m_path);
        EXPECT_EQ(write(fd, c.said.constData(), static_cast<size_t>(c.said.size())), c.said.size())
            << c.name;
        if (!c.staysOpen) {
            close(fd);
        }
        EXPECT_TRUE(raised()) << c.name;
        if (c.staysOpen) {
            close(fd);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Count(out, kRaised), 1u) << c.name << ": " << out;
        EXPECT_EQ(out.find(kWithToken) != std::string::npos, c.withToken) << c.name;
    }
}

// The socket opened to every user, as in a careless folder: the sender's id still counts.
TEST_F(InstanceBeaconTest, AnotherUsersKnockNeverRaisesTheWindow) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "starting a process as another user needs root";
    }
    const InstanceBeacon beacon(&m_window);
    ASSERT_TRUE(beacon.isListening());
    ASSERT_EQ(chmod(m_runtime.path().toLocal8Bit().constData(), 0711), 0);
    ASSERT_EQ(chmod(m_path.c_str(), 0666), 0);
    testing::internal::CaptureStdout();
    const pid_t child = fork();
    if (child == 0) {
        const int nobody = 65534;
        if (setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(3);
        }
        const int fd = ConnectTo(m_path);
        _exit(fd >= 0 && write(fd, "foreign-token", 13) == 13 ? 0 : 4);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // Both knocks wait together; this user's own one shows when both were heard.
    close(ConnectTo(m_path));
    EXPECT_TRUE(raised());
    QCoreApplication::processEvents();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(out.find("Second start refused: not of this user"), std::string::npos) << out;
    EXPECT_EQ(Count(out, kRaised), 1u) << out;
}

TEST_F(InstanceBeaconTest, ARuntimeFolderOthersMayEnterIsPassedOverForOneOfTheUsersOwn) {
    struct Case {
        const char* name;
        mode_t mode;
        QByteArray variable;
    };
    const Case cases[] = {
        {"open to others", 0755, m_runtime.path().toLocal8Bit()},
        {"open to the group", 0770, m_runtime.path().toLocal8Bit()},
        {"relative", 0700, "run"},
        {"unset", 0700, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(m_runtime.path().toLocal8Bit().constData(), c.mode), 0);
        qputenv("XDG_RUNTIME_DIR", c.variable);
        const std::string path = InstanceBeacon::socketPath();
        EXPECT_EQ(path.rfind(m_runtime.path().toStdString(), 0), std::string::npos) << c.name;
        const std::string folder = path.substr(0, path.rfind('/'));
        struct stat info = {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << c.name << ": " << path;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
        EXPECT_EQ(info.st_uid, getuid()) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    }
}
