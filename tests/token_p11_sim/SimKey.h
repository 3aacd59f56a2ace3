// One plugged virtual key in a store inside a temporary directory, and the process-wide
// binding to the fault module that forwards to the simulator's PKCS#11 module. Tests lay
// out the key's objects directly through the store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sim/store/KeyObject.h"

class SimKey : public ::testing::Environment {
public:
    static constexpr char kKeyName[] = "tokp11";
    static constexpr char kLabel[] = "Sim Label";

    void SetUp() override;
    void TearDown() override;

    static uint32_t SlotID() { return s_slotID; }
    // Replaces every object of the key.
    static void SetObjects(const std::vector<ukeysim::AttributeMap>& objects);
    static std::vector<ukeysim::AttributeMap> Objects();

private:
    std::filesystem::path m_dir;
    static uint32_t s_slotID;
};
