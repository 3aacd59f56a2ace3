#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "TempStore.h"
#include "sim/store/StoreError.h"
#include "tests/support/StressSize.h"

using ukeysim::VirtualKey;

namespace {

// Runs body in a child process; the child's exit status is 0 when body returned.
pid_t spawn(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"k1", "k2"}) {
            temp.store().createKey(TempStore::makeKey(name, "pin-123456"));
            temp.store().plug(name);
        }
    }

    TempStore temp;
};

TEST_F(ConcurrencyTest, WriterKilledMidWriteLeavesEveryKeyReadable) {
    for (int round = 0; round < stressSize(15, 3); ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = spawn([this, &ready] {
            ukeysim::KeyStore store(temp.path());
            for (unsigned i = 0;; ++i) {
                store.modifyKey(i % 2 ? "k1" : "k2", [i](VirtualKey& k) {
                    // Large, changing objects make each write take a while.
                    if (k.objects.size() > 3) {
                        k.objects.clear();
                    }
                    k.createObject({{0x11, ukeysim::Bytes(200000 + i % 1000, uint8_t(i))}});
                    k.dualCertMode = i + 1;
                });
                if (i == 0) {
                    ::close(ready[1]);  // tells the parent that writes are under way
                }
            }
        });
        ::close(ready[1]);
        char none = 0;
        ASSERT_EQ(::read(ready[0], &none, 1), 0);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        waitExit(writer);

        for (const auto& listing : temp.store().listKeys()) {
            EXPECT_TRUE(listing.key.has_value()) << "round " << round << ": " << listing.error;
        }
    }
    EXPECT_GT(temp.store().readKey("k1").dualCertMode + temp.store().readKey("k2").dualCertMode,
              0u);
}

TEST_F(ConcurrencyTest, TwoWritingProcessesLoseNoUpdate) {
    constexpr uint32_t kEach = stressSize(150, 20);
    const auto writer = [this] {
        ukeysim::KeyStore store(temp.path());
        for (uint32_t i = 0; i < kEach; ++i) {
            store.modifyKey("k1", [](VirtualKey& k) {
                ++k.dualCertMode;
                k.createObject({{0x3, {1}}});
            });
            // Interleave with plug and pull of the other key.
            if (i % 10 == 0) {
                store.pull("k2");
                store.plug("k2");
            }
        }
    };
    const pid_t first = spawn(writer);
    const pid_t second = spawn(writer);
    EXPECT_EQ(waitExit(first), 0);
    EXPECT_EQ(waitExit(second), 0);

    const VirtualKey key = temp.store().readKey("k1");
    EXPECT_EQ(key.dualCertMode, 2 * kEach);
    EXPECT_EQ(key.objects.size(), 2 * kEach);
    EXPECT_EQ(key.nextObjectId, 2 * kEach + 1);
    EXPECT_NE(temp.store().slotOf("k2"), 0u);
}

}  // namespace
