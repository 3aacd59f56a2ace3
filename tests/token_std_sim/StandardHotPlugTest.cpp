// Plug, pull and swap of simulated keys reach the standard token service's waiter as the
// maker's service reports them: arrival and removal events with the key's slot id.
#include <gtest/gtest.h>

#include <string>

#include "tests/sim_support/TempStore.h"
#include "token/CInsideP11Load.h"
#include "token/CStandardTokenService.h"

namespace {

using ukeysim::testing::TempStore;

class StandardHotPlugTest : public ::testing::Test {
protected:
    TempStore keys;
    CStandardTokenService service{SIM_P11_MODULE_PATH};

    // The module may still be initialised over the store of an earlier case in this
    // process, or finalised by it.
    void SetUp() override { (void)service.Reinitialise(); }
    // Ends the slot waiter's wait inside the module before the process ends.
    void TearDown() override {
        if (CK_FUNCTION_LIST_PTR module = s_p11Load.GetFunctionList()) {
            (void)module->C_Finalize(nullptr);
        }
    }

    _S_EVENT_INFO next() {
        _S_EVENT_INFO event = {};
        EXPECT_EQ(service.WaitEvent(&event), 0u);
        return event;
    }

    std::string serialIn(uint32_t slotID) {
        _S_DEV_CONFIG record = {};
        if (service.GetTokenInfo(slotID, &record) != 0) {
            return {};
        }
        const auto* serial = reinterpret_cast<const char*>(record.appInfoRW.p11Info.serialNumber);
        std::string text(serial, sizeof record.appInfoRW.p11Info.serialNumber);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(StandardHotPlugTest, PlugPullAndSwapComeAsArrivalsAndRemovals) {
    keys.createKey("first", false);
    keys.createKey("second", false);
    ASSERT_EQ(service.ContextInit(), 0u);

    keys.store().plug("first");
    const _S_EVENT_INFO arrival = next();
    EXPECT_EQ(arrival.dwEventType, static_cast<uint32_t>(SLOT_DEVICEARRIVAL));
    EXPECT_EQ(serialIn(arrival.dwSlotID), keys.store().readKey("first").serial);

    // Swapped while nobody looked: the old key leaves its slot before the new one comes.
    keys.store().pull("first");
    keys.store().plug("second");
    const _S_EVENT_INFO removal = next();
    EXPECT_EQ(removal.dwEventType, static_cast<uint32_t>(SLOT_DEVICEREMOVE));
    EXPECT_EQ(removal.dwSlotID, arrival.dwSlotID);
    const _S_EVENT_INFO swapped = next();
    EXPECT_EQ(swapped.dwEventType, static_cast<uint32_t>(SLOT_DEVICEARRIVAL));
    EXPECT_EQ(serialIn(swapped.dwSlotID), keys.store().readKey("second").serial);

    keys.store().pull("second");
    const _S_EVENT_INFO pulled = next();
    EXPECT_EQ(pulled.dwEventType, static_cast<uint32_t>(SLOT_DEVICEREMOVE));
    EXPECT_EQ(pulled.dwSlotID, swapped.dwSlotID);
    uint64_t count = 0;
    ASSERT_EQ(service.GetSlotList(1, nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);
}

// The first slot list after the start is the start's own reading, which the waiter compares
// with: a key plugged in between is not read twice, nor lost.
TEST_F(StandardHotPlugTest, AKeyPluggedBetweenTheStartAndTheFirstListIsReported) {
    keys.createKey("first", false);
    ASSERT_EQ(service.ContextInit(), 0u);
    keys.store().plug("first");
    uint64_t count = 0;
    ASSERT_EQ(service.GetSlotList(1, nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);
    const _S_EVENT_INFO arrival = next();
    EXPECT_EQ(arrival.dwEventType, static_cast<uint32_t>(SLOT_DEVICEARRIVAL));
    EXPECT_EQ(serialIn(arrival.dwSlotID), keys.store().readKey("first").serial);
    ASSERT_EQ(service.GetSlotList(1, nullptr, &count), 0u);
    EXPECT_EQ(count, 1u);
}

// Refresh initialises the module anew, which ends the wait begun before; plugs are still
// followed afterwards.
TEST_F(StandardHotPlugTest, PlugsAreFollowedAfterTheModuleIsInitialisedAgain) {
    keys.createKey("first", false);
    ASSERT_EQ(service.ContextInit(), 0u);
    ASSERT_EQ(service.Reinitialise(), 0u);
    keys.store().plug("first");
    const _S_EVENT_INFO arrival = next();
    EXPECT_EQ(arrival.dwEventType, static_cast<uint32_t>(SLOT_DEVICEARRIVAL));
    EXPECT_EQ(serialIn(arrival.dwSlotID), keys.store().readKey("first").serial);
}

}  // namespace
