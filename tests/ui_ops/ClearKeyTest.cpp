// Clearing a key of its containers without certificate, through the window's button, the
// simulated PIN pad and the key store.
#include <QMessageBox>
#include <QTabWidget>
#include <algorithm>

#include "DeviceEventHold.h"
#include "KeyOperationFixture.h"
#include "TokenServiceFaults.h"
#include "contract/TokenService.h"
#include "sim/store/ContainerLayout.h"

namespace {

class ClearKeyTest : public KeyOperationFixture {
protected:
    // The page is brought to the front before the button is pressed. The click is delivered within
    // the call, so the steps for the windows it opens must be queued beforehand.
    void clearChosenKey() {
        child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
        ASSERT_TRUE(button("mBtnClearKeyInfo")->isEnabled());
        QTest::mouseClick(button("mBtnClearKeyInfo"), Qt::LeftButton);
    }
    const QString success =
        joined("STR_ID_C_DEL_CORKEY", "STR_ID_C_DEL_CORKEY", "STR_ID_SUCCESS", " ");
    const QString failure =
        joined("STR_ID_C_DEL_CORKEY", "STR_ID_C_DEL_CORKEY", "STR_ID_FAIL", " ");
    const QString cancelled =
        joined("STR_ID_C_DEL_CORKEY", "STR_ID_C_DEL_CORKEY", "STR_ID_CANCEL", " ");
};

TEST_F(ClearKeyTest, BlockedPinDeletesNothingAndPostsNoEvent) {
    createKey({.name = "alpha", .keyPairsWithoutCert = 2});
    // The counter is emptied in the store before the key is plugged, so the window meets a key
    // that is blocked from the start.
    store.store().modifyKey("alpha", [](ukeysim::VirtualKey& k) { k.remainingTries = 0; });
    const uint32_t slot = plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));

    ModalDriver modals;
    // No step for a PIN pad stands between the two boxes: were a pad to open, it would take the
    // step meant for the failure message.
    modals
        .then([&](QWidget* modal) {
            EXPECT_EQ(static_cast<QMessageBox*>(modal)->icon(), QMessageBox::Warning);
            expectMessage(text("STR_ID_C_DEL_CORKEY") + QLatin1Char('|') +
                          text("PinBlocked"))(modal);
        })
        .then([&](QWidget* modal) {
            EXPECT_EQ(static_cast<QMessageBox*>(modal)->icon(), QMessageBox::Critical);
            expectMessage(failure)(modal);
        });
    clearChosenKey();
    ASSERT_TRUE(modals.waitForAll());

    EXPECT_GT(objectsOf("alpha", "pending-0"), 0u);
    EXPECT_GT(objectsOf("alpha", "pending-1"), 0u);
    EXPECT_FALSE(eventAppendedFor(slot));
}

TEST_F(ClearKeyTest, PinTypedAfterAnotherKeyTookTheSlotReachesNeitherKey) {
    // Holds back the device events, so the window goes on showing alpha while beta already sits in
    // its slot.
    DeviceEventHold events(kTimeoutMs);
    showKey({.name = "alpha", .certificates = 1, .keyPairsWithoutCert = 1});
    createKey({.name = "beta", .keyPairsWithoutCert = 1});

    ModalDriver modals;
    modals
        .then([&](QWidget* pad) {
            // The swap comes while the pad is open and before the PIN is typed, so the PIN was
            // asked for alpha but beta is the key in the slot.
            swapUnseen(events, "alpha", "beta");
            typePins("000000")(pad);
        })
        .then([&](QWidget* message) {
            events.release();
            const QString key =
                text("KeyName").arg(QStringLiteral("Label alpha"), QStringLiteral("SNalpha"));
            expectMessage(text("STR_ID_C_DEL_CORKEY") + QLatin1Char('|') +
                          text("KeyLeft_Unfinished").arg(key))(message);
        });
    clearChosenKey();
    ASSERT_TRUE(modals.waitForAll());
    // Neither spec sets a number of tries, so both keys start equal, and a failed try counted on
    // just one of them would show as a difference.
    EXPECT_EQ(tries("beta"), tries("alpha"));
    EXPECT_GT(objectsOf("beta", "pending-0"), 0u);
}

TEST_F(ClearKeyTest, OneDeletionEachStopsAtTheFirstFailure) {
    const uint32_t slot = showKey({.name = "alpha", .certificates = 1, .keyPairsWithoutCert = 3});
    const size_t certified = objectsOf("alpha", "cert-0");
    const size_t third = objectsOf("alpha", "pending-2");

    // The first deletion gets the PIN, the second is cancelled on the pad.
    ModalDriver modals;
    modals.then(enterPin).then(ModalDriver::dismiss).then(expectMessage(cancelled));
    clearChosenKey();
    ASSERT_TRUE(modals.waitForAll());

    // pending-0 went with the first PIN, pending-1 was cancelled, and pending-2 was never asked
    // for: a third pad would have taken the step for the message.
    EXPECT_EQ(objectsOf("alpha", "pending-0"), 0u);
    EXPECT_GT(objectsOf("alpha", "pending-1"), 0u);
    EXPECT_EQ(objectsOf("alpha", "pending-2"), third);
    EXPECT_EQ(objectsOf("alpha", "cert-0"), certified);
    // One deletion got through before the cancel, so the key did change and the event is still
    // due.
    EXPECT_TRUE(eventAppendedFor(slot));
}

// A key whose containers to clear do not fit one dual-certificate request. The key model
// lists at most 50 containers, so a request fills up with both key pairs of each or with
// long names.
struct SplitCase {
    const char* name;
    int containers;
    bool bothKeySpecs;
    size_t nameLength;
    bool withCertificate;  // a container with a certificate comes first
    int requests;
};

class ClearInRequestsTest : public ClearKeyTest, public testing::WithParamInterface<SplitCase> {
protected:
    static std::string containerName(const SplitCase& c, int index) {
        std::string name = "many-" + std::to_string(index);
        // Pads but never cuts, as the larger of the two lengths is taken: with 120, many-7 gets
        // 114 x's. An x after the number keeps many-1 and many-10 apart.
        name.resize(std::max(name.size(), c.nameLength), 'x');
        return name;
    }
};

TEST_P(ClearInRequestsTest, ClearsEveryListedContainerInAsManyRequestsAsNeeded) {
    const SplitCase& c = GetParam();
    createKey({.name = "alpha", .certificates = c.withCertificate ? 1 : 0});
    store.store().modifyKey("alpha", [&c](ukeysim::VirtualKey& k) {
        for (int i = 0; i < c.containers; ++i) {
            for (uint8_t keySpec = 1; keySpec <= (c.bothKeySpecs ? 2 : 1); ++keySpec) {
                ukeysim::ContainerLayout::putKeyPair(k, containerName(c, i), keySpec,
                                                     ukeysim::testing::TempStore::rsaKey(), 7);
            }
        }
        // The mode in which several containers go into one request; without it the clearing
        // deletes container by container, as in OneDeletionEachStopsAtTheFirstFailure.
        k.dualCertMode = 1;
    });
    const uint32_t slot = plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    const size_t certified = objectsOf("alpha", "cert-0");

    // One PIN entry for each request.
    ModalDriver modals;
    // A further request would bring its pad to the success step, and a missing one would leave a
    // step unused for waitForAll to report.
    for (int i = 0; i < c.requests; ++i) {
        modals.then(enterPin);
    }
    modals.then(expectMessage(success));
    clearChosenKey();
    ASSERT_TRUE(modals.waitForAll());

    for (int i = 0; i < c.containers; ++i) {
        EXPECT_EQ(objectsOf("alpha", containerName(c, i)), 0u) << i;
    }
    EXPECT_EQ(objectsOf("alpha", "cert-0"), certified);
    EXPECT_TRUE(eventAppendedFor(slot));
}

// The first case makes 50 × 2 = 100 entries, one over 99, with short names. The second has just 39
// entries, but its names of 120 bytes come to 39 × 120 = 4680 bytes, over 4096.
INSTANTIATE_TEST_SUITE_P(Split, ClearInRequestsTest,
                         testing::Values(SplitCase{"MoreThan99Entries", 50, true, 0, false, 2},
                                         SplitCase{"MoreThan4096Bytes", 39, false, 120, true, 2}),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                             return info.param.name;
                         });

TEST_F(ClearKeyTest, NothingToClearStillPostsTheEventAndSucceeds) {
    const uint32_t slot = showKey({.name = "alpha", .certificates = 1});

    ModalDriver modals;
    modals.then(expectMessage(success));
    // Called directly instead of through clearChosenKey, which insists on an enabled button.
    window->btnClearKeyInfo();
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_TRUE(eventAppendedFor(slot));
}

TEST_F(ClearKeyTest, RefusedModeQueryEndsSilently) {
    const uint32_t slot = showKey({.name = "alpha", .keyPairsWithoutCert = 1});
    // Set up after the window is open, so opening it is not affected; the refusal then lasts until
    // the end of the test.
    const TokenServiceFaults refused(TOKEN_PARAM_MULTICERT_MODE, 0xE0110005);

    // Any modal window fails the test.
    ModalDriver modals;
    clearChosenKey();

    EXPECT_GT(objectsOf("alpha", "pending-0"), 0u);
    EXPECT_FALSE(eventAppendedFor(slot));
}

}  // namespace
