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

    // A blank-padded text field of the token's record, without the padding.
    template <size_t N>
    static std::string textIn(CStandardTokenService& from, uint32_t slotID,
                              uint8_t (_TOKEN_P11INTO::*field)[N]) {
        _S_DEV_CONFIG record = {};
        if (from.GetTokenInfo(slotID, &record) != 0) {
            return {};
        }
        const auto* text = reinterpret_cast<const char*>(record.appInfoRW.p11Info.*field);
        const std::string padded(text, N);
        return padded.substr(0, padded.find_last_not_of(' ') + 1);
    }
    static std::string labelIn(CStandardTokenService& from, uint32_t slotID) {
        return textIn(from, slotID, &_TOKEN_P11INTO::label);
    }
    std::string serialIn(uint32_t slotID) {
        return textIn(service, slotID, &_TOKEN_P11INTO::serialNumber);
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

// The information read with the start's slot list serves no read after a token changed:
// one that the watcher cleans for is read anew at once, any other from its second read on.
TEST_F(StandardHotPlugTest, TheStartsTokenInformationIsNotKeptPastAChange) {
    for (const bool cleaned : {true, false}) {
        const std::string name = cleaned ? "cleaned" : "read";
        keys.createKey(name, true);
        // A service of its own, whose start reads the tokens.
        CStandardTokenService started(SIM_P11_MODULE_PATH);
        ASSERT_EQ(started.ContextInit(), 0u);
        uint64_t slots[4] = {};
        uint64_t count = 4;
        ASSERT_EQ(started.GetSlotList(1, slots, &count), 0u);
        ASSERT_EQ(count, 1u);
        keys.store().modifyKey(name, [](ukeysim::VirtualKey& key) { key.label = "renamed"; });
        const auto slotID = static_cast<uint32_t>(slots[0]);
        if (cleaned) {
            (void)started.CleanCache(slotID, 3);
        } else {
            (void)labelIn(started, slotID);
        }
        EXPECT_EQ(labelIn(started, slotID), "renamed") << name;
        keys.store().pull(name);
    }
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
