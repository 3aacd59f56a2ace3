// The window over a token that is slow to answer, as a card is: the strict wrapper holds the
// module's initialisation until the test opens its gate (UKEY_P11WRAP_INIT_GATE). Meanwhile
// the window is shown, says that it is reading the keys and answers input; the key list
// fills once the token answers. After Refresh starts the module again, the keys stay listed
// until it answers, and no key operation starts on them.
#include <QFile>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "KeyOpsFixture.h"
#include "StandardTokens.h"

namespace {

constexpr int kTokenCount = 2;

class SlowTokenWindowTest : public KeyOpsFixture {
protected:
    SlowTokenWindowTest() {
        // Read by the wrapper when the service first loads it, in this test.
        setenv("UKEY_P11WRAP_INIT_GATE", m_gate.toLocal8Bit().constData(), 1);
    }
    ~SlowTokenWindowTest() override {
        openGate();
        {
            std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
    }

    void openGate() {
        {
            std::lock_guard guard(m_lock);
            m_held = false;
        }
        m_wake.notify_all();
        makeGate();
    }
    void closeGate() {
        QFile::remove(m_gate);
        {
            std::lock_guard guard(m_lock);
            m_held = true;
            m_heldSince = std::chrono::steady_clock::now();
        }
        m_wake.notify_all();
    }
    // The gate has not been opened by the watchdog: a window that waited for the module
    // would have waited until then.
    bool heldByTheTest() const { return !m_forced.load(); }

    QTabWidget* tabs() const { return child<QTabWidget>("tabView"); }
    // Input through the event loop, which only a window that is not waiting reaches.
    void postNextTabKey() const {
        QCoreApplication::postEvent(tabs()->tabBar(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    }
    void expectAnswersWhileHeld() {
        const int tab = tabs()->currentIndex();
        postNextTabKey();
        WAIT_UNTIL(tabs()->currentIndex() != tab);
        EXPECT_TRUE(heldByTheTest());
    }

private:
    void makeGate() const {
        QFile gate(m_gate);
        (void)gate.open(QIODevice::WriteOnly);
    }
    // Opens the gate when the test has held it longer than its waits last, so that a window
    // waiting for the module fails the test rather than hanging it.
    void watch() {
        std::unique_lock lock(m_lock);
        while (!m_done) {
            if (!m_held) {
                m_wake.wait(lock, [this] { return m_done || m_held; });
                continue;
            }
            const auto bound = m_heldSince + 2 * std::chrono::milliseconds(kTimeoutMs);
            if (!m_wake.wait_until(lock, bound, [this] { return m_done || !m_held; })) {
                m_forced = true;
                m_held = false;
                makeGate();
            }
        }
    }

    const QTemporaryDir m_folder;
    const QString m_gate = m_folder.filePath(QStringLiteral("gate"));
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    // The gate starts closed: the file is not there.
    bool m_held = true;
    std::chrono::steady_clock::time_point m_heldSince = std::chrono::steady_clock::now();
    std::atomic<bool> m_forced{false};
    std::thread m_watchdog{[this] { watch(); }};
};

TEST_F(SlowTokenWindowTest, WindowAnswersWhileTheTokenStartsAndListsItsKeysOnceItAnswers) {
    window = std::make_unique<MivraToolsController>();
    window->showWindow();
    WAIT_UNTIL(window->isVisible());
    EXPECT_EQ(keyBox()->count(), 0);
    EXPECT_EQ(keyBox()->placeholderText(), text("KeyList_Reading"));
    ASSERT_NO_FATAL_FAILURE(expectAnswersWhileHeld());
    EXPECT_FALSE(button("mBtnRefresh")->isEnabled());

    openGate();
    WAIT_UNTIL(keyBox()->count() == kTokenCount && button("mBtnRefresh")->isEnabled());
    EXPECT_NE(keyBox()->placeholderText(), text("KeyList_Reading"));
    EXPECT_GE(keyBox()->currentIndex(), 0);

    // Refresh starts the module again, behind the same gate. The keys stay listed meanwhile,
    // and no key operation acts on them as they were: a click then is kept until the new
    // list is shown.
    closeGate();
    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    EXPECT_FALSE(button("mBtnRefresh")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(expectAnswersWhileHeld());
    EXPECT_EQ(keyBox()->count(), kTokenCount);
    ASSERT_TRUE(button("mBtnViewKeyInfo")->isEnabled());
    // From the click on, the driver lives until the gate is open and the dialog has come:
    // no dialog opens after it has gone.
    ModalDriver modals;
    modals.then([](QWidget* info) { ModalDriver::dismiss(info); });
    button("mBtnViewKeyInfo")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(modals.seen().isEmpty());
    openGate();
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_TRUE(button("mBtnRefresh")->isEnabled());
    EXPECT_EQ(keyBox()->count(), kTokenCount);
    EXPECT_TRUE(heldByTheTest());

    // A click kept for a key that is no longer chosen once the list is shown starts nothing.
    closeGate();
    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    {
        // Fails on, and dismisses, any dialog that comes.
        const ModalDriver none;
        button("mBtnViewKeyInfo")->click();
        // As the user chooses the other key.
        QTest::keyClick(keyBox(), keyBox()->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
        openGate();
        WAIT_UNTIL(button("mBtnRefresh")->isEnabled());
        QCoreApplication::processEvents();
        EXPECT_TRUE(none.seen().isEmpty());
    }
}

}  // namespace
