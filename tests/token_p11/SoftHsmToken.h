// A SoftHSM2 token for one test program: a token folder in a temporary directory, one token
// "t" (user PIN 1234, SO PIN 5678), and the process-wide binding to the fault module that
// forwards to SoftHSM2. The module stays bound for the whole program.
#pragma once

#include <gtest/gtest.h>
#include "contract/Pkcs11.h"

#include <cstdint>
#include <filesystem>

class SoftHsmToken : public ::testing::Environment {
public:
    static constexpr char kUserPin[] = "1234";
    static constexpr char kSoPin[] = "5678";
    static constexpr char kLabel[] = "t";

    void SetUp() override;
    void TearDown() override;

    // Slot of the initialised token.
    static uint32_t SlotID() { return s_slotID; }
    static CK_FUNCTION_LIST_PTR Functions();

private:
    static void WriteConfig(const std::filesystem::path& dir);
    static void InitToken();
    static uint32_t FindSlot();

    std::filesystem::path m_dir;
    static uint32_t s_slotID;
};
