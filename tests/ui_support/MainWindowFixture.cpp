#include "MainWindowFixture.h"

#include <QProcess>
#include <atomic>
#include <filesystem>
#include <limits>

#include "DeviceEventHold.h"
#include "EnabledRecorder.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"
#include "token/ITokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "ui/tree/SimpleTreeNode.h"

QString MivraToolsControllerProbe::keyListFaultText(const MivraToolsController& window,
                                                    const CMivraTokenList& list) {
    return window.keyListFaultText(list);
}

const TreeNode& MivraToolsControllerProbe::rootNode(const MivraToolsController& window) {
    return *window.rootNode;
}

namespace {

// Removes the shared store's folder after the last test; the device watcher's next wait then
// fails and it tries again until the process ends.
class SharedStoreRemoval : public testing::Environment {
public:
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(MainWindowFixture::sharedStore().path(), ignored);
    }
};

// Registers during static initialisation, so the environment is known before the tests run.
// GoogleTest takes ownership of the object; the variable exists just to make the call happen.
[[maybe_unused]] testing::Environment* const g_sharedStoreRemoval =
    testing::AddGlobalTestEnvironment(new SharedStoreRemoval);

// A slot no key is plugged into: the data change that marks the end of the earlier events.
constexpr uint32_t kMarkerSlot = std::numeric_limits<uint32_t>::max();
// Set once a window of this process has started the device watcher.
bool g_watcherRuns = false;

}  // namespace

ukeysim::testing::TempStore& MainWindowFixture::sharedStore() {
    static ukeysim::testing::TempStore* const shared = new ukeysim::testing::TempStore;
    return *shared;
}

MainWindowFixture::MainWindowFixture() {
    // Only records the language it is given; dialog tests switch to the real pad.
    CMivraPinpad::SetLibraryPath(PINPAD_STUB_PATH);
    // Every test starts in English, whatever an earlier one stored.
    XOVLocalized::SetValue(QStringLiteral("1033"), QStringLiteral("langId"), true);
}

MainWindowFixture::~MainWindowFixture() {
    closeWindow();
    for (const ukeysim::KeyStore::KeyListing& key : store.store().listKeys()) {
        store.store().deleteKey(key.name);
    }
    awaitEarlierDeviceEvents();
}

void MainWindowFixture::createKey(const KeySpec& spec) {
    store.createKey(spec.name, false);
    // Containers are numbered from 0 per kind: certificates = 2 with keyPairsWithoutCert = 1 gives
    // cert-0, cert-1 and pending-0.
    for (int i = 0; i < spec.certificates; ++i) {
        store.addRsaContainer(spec.name, "cert-" + std::to_string(i), 1, true);
    }
    for (int i = 0; i < spec.keyPairsWithoutCert; ++i) {
        store.addRsaContainer(spec.name, "pending-" + std::to_string(i), 1, false);
    }
    if (spec.pinNeverSet) {
        store.store().modifyKey(spec.name, [](ukeysim::VirtualKey& key) { key.markPinNeverSet(); });
    }
}

std::string MainWindowFixture::ukeysim(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    QProcess process;
    process.start(QStringLiteral(UKEYSIM_PATH), list);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure the
    // output so far is still returned.
    EXPECT_TRUE(process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().trimmed().toStdString();
}

uint32_t MainWindowFixture::plug(const std::string& name) {
    // The command prints the slot number; std::stoul throws on output that does not start with a
    // number, which ends the test.
    return static_cast<uint32_t>(std::stoul(ukeysim({"plug", name})));
}

void MainWindowFixture::pull(const std::string& name) {
    ukeysim({"pull", name});
}

void MainWindowFixture::swapUnseen(DeviceEventHold& events, const std::string& pulled,
                                   const std::string& plugged) {
    // Read before the pull, while the key still has a slot.
    const uint32_t slot = store.store().slotOf(pulled);
    events.hold();
    pull(pulled);
    EXPECT_EQ(plug(plugged), slot);
}

void MainWindowFixture::openWindow(int keys) {
    // Only the full reload switches the system check button.
    EnabledRecorder firstReload("mBtnSystemInfo");
    awaitEarlierDeviceEvents();
    window = std::make_unique<MivraToolsController>(buildconfig::kPkexecPath, quickLoginEnabled);
    window->showWindow();
    WAIT_UNTIL(firstReload.sawDisabledThenEnabled());
    WAIT_UNTIL(keyBox()->count() == keys);
}

void MainWindowFixture::closeWindow() {
    g_watcherRuns = g_watcherRuns || window != nullptr;
    window.reset();
}

void MainWindowFixture::awaitEarlierDeviceEvents() {
    // The simulated service's events only; the standard service takes none appended.
    if (!g_watcherRuns || ITokenService::Current().IsStandard()) {
        return;
    }
    // The watcher posts in order, so once the marker is posted every earlier event was.
    std::atomic<bool> marked = false;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(&marked, DeviceNotifications::kXOVDeviceRefresh,
                       [&marked](const QVariantMap& userInfo) {
                           if (DeviceNotifications::slotID(userInfo) == kMarkerSlot) {
                               marked = true;
                           }
                       });
    _S_EVENT_INFO marker = {};
    marker.dwEventType = DATA_ADDCERT;
    marker.dwSlotID = kMarkerSlot;
    EXPECT_EQ(P11_TOKEN_AppendEvent(&marker), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&marked] { return marked.load(); }, kTimeoutMs))
        << "the device watcher did not handle the earlier key events";
    center.removeObserver(&marked);
}

void MainWindowFixture::choose(QComboBox* box, int index) {
    // Setting the index from code does not emit activated, which Qt keeps for user choices, so it
    // is emitted here.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QString MainWindowFixture::keyTitle(const std::string& serial, const std::string& label) {
    return QStringLiteral("SN:%1  LABEL:%2")
        .arg(QString::fromStdString(serial), QString::fromStdString(label));
}

int MainWindowFixture::keyIndex(const std::string& name) const {
    return keyBox()->findText(keyTitle("SN" + name, "Label " + name));
}

QString MainWindowFixture::keyLeftMessage(const char* titleKey, const std::string& name) {
    const QString key = text("KeyName").arg(QString::fromStdString("Label " + name),
                                            QString::fromStdString("SN" + name));
    return text(titleKey) + QLatin1Char('|') + text("KeyLeft_NothingChanged").arg(key);
}

QString text(const char* key) {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), QStringLiteral("1033"));
}
