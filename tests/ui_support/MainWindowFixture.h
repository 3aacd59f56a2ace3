// The real main window over a fresh simulated key store. Keys are prepared in the store and
// plugged or pulled through the ukeysim program, so their events reach the window the way a
// real key's do: through the token service's wait in the device watcher.
//
// The device watcher starts once per process and follows the store it first saw, so all tests
// of a process share one store; each test deletes its keys when it ends.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/sim_support/TempStore.h"
#include "ui/main/MivraToolsController.h"

// Waits, within the fixture's bound, for an asynchronous result; fails the test without it.
#define WAIT_UNTIL(condition)                                                              \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, kTimeoutMs)) \
        << "waited for: " #condition

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The English text of one of the tool's text keys.
QString text(const char* key);

class DeviceEventHold;
class TreeNode;

// Reaches the controller's inner state where no widget shows it.
struct MivraToolsControllerProbe {
    static const TreeNode& rootNode(const MivraToolsController& window);
    static QString keyListFaultText(const MivraToolsController& window,
                                    const CMivraTokenList& list);
};

class MainWindowFixture : public testing::Test {
public:
    // Never destroyed: its destructor unsets UKEYSIM_HOME, which the device watcher reads on
    // every wait. Its folder is removed once every test has run.
    static ukeysim::testing::TempStore& sharedStore();

protected:
    // Asynchronous results are awaited this long at most.
    static constexpr int kTimeoutMs = 10000;

    struct KeySpec {
        std::string name;
        int certificates = 0;         // containers with a key pair and its certificate
        int keyPairsWithoutCert = 0;  // containers that ask for clearing
        bool pinNeverSet = false;
    };

    MainWindowFixture();
    ~MainWindowFixture() override;

    // Creates the key, unplugged.
    void createKey(const KeySpec& spec);
    // Runs ukeysim; fails the test when it fails.
    std::string ukeysim(const std::vector<std::string>& arguments);
    uint32_t plug(const std::string& name);
    void pull(const std::string& name);
    // Pulls `pulled` and plugs `plugged` into the slot it left while `events` holds the
    // device events, so that the window still lists `pulled` there.
    void swapUnseen(DeviceEventHold& events, const std::string& pulled, const std::string& plugged);

    // Shows a new window and waits until its first list display shows `keys` keys.
    void openWindow(int keys = 0);
    void closeWindow();
    // The device watcher outlives the windows: the key events of an earlier test's clean-up
    // and of this test's plugs would reach the next window, which has read those keys
    // already, as reloads of their own. Returns once the watcher has handled them.
    void awaitEarlierDeviceEvents();

    template <typename T>
    T* child(const char* name) const {
        T* widget = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* keyBox() const { return child<QComboBox>("cboxSelectedUkey"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QTableView* certTable() const { return child<QTableView>("certTableView"); }
    // A choice of the user in a selection box.
    static void choose(QComboBox* box, int index);
    // The key box text of a key as the store made it (the fields without their padding).
    static QString keyTitle(const std::string& serial, const std::string& label);
    int keyIndex(const std::string& name) const;
    // "title|text" of the message that says the key made by createKey(name) left while an
    // operation under the text of titleKey worked on it.
    static QString keyLeftMessage(const char* titleKey, const std::string& name);

    ukeysim::testing::TempStore& store = sharedStore();
    // Whether windows opened from now on offer the quick-login button.
    bool quickLoginEnabled = false;
    std::unique_ptr<MivraToolsController> window;
};
