// A wrapper bound to the simulator (through the fault module) with a session on the key.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/token_p11/P11FaultControl.h"
#include "tests/token_p11/TestData.h"
#include "tests/token_p11_sim/SimKey.h"
#include "tests/token_p11_sim/SimObjects.h"
#include "token/CP11Inter.h"

class SimSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Disarm();
        ASSERT_EQ(m_p11.Init(P11_FAULT_MODULE_PATH), 0u);
        ASSERT_EQ(m_p11.OpenSession(SimKey::SlotID()), 0u);
    }
    void TearDown() override { Disarm(); }
    static void Disarm() { P11Fault_Arm(P11_FAULT_INITIALIZE, 0, CKR_OK); }

    // A container name list entry: 2-byte big-endian length, the name.
    static std::string Entry(const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8),
                           static_cast<char>(bytes.size() & 0xFF)} +
               bytes;
    }
    static std::string Text(const uint8_t* bytes, uint32_t length) {
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }

    CP11Inter m_p11{0};
};
