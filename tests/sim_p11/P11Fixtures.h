// Fixture ladder for the PKCS#11 module: initialised module over a temporary store with one
// plugged key, an open read-write session on it, and a logged-in session. Failures print
// CKR_ names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/Pkcs11.h"
#include "tests/sim_support/TempStore.h"

namespace ukeysim::testing {

std::string rvName(CK_RV rv);

#define EXPECT_CKR(expected, call) EXPECT_EQ(rvName(expected), rvName(call))
#define ASSERT_CKR(expected, call) ASSERT_EQ(rvName(expected), rvName(call))

// The module's session flags as the tool passes them: read-write, serial, vendor bits.
constexpr CK_FLAGS kToolSessionFlags = 0x80010006;

class P11ModuleTest : public ::testing::Test {
protected:
    // Key "k1": container "c1" with an RSA pair and certificate (key spec 1) and an RSA pair
    // without certificate (key spec 2), container "s1" with an SM2 pair, a public data object
    // "shown" and a private data object "hidden".
    void SetUp() override;
    void TearDown() override;

    TempStore m_temp;
    CK_FUNCTION_LIST_PTR m_f = nullptr;
    CK_SLOT_ID m_slot = 0;
};

class P11SessionTest : public P11ModuleTest {
protected:
    void SetUp() override;

    std::vector<CK_OBJECT_HANDLE> find(std::vector<CK_ATTRIBUTE> templ);
    // One object of the class in container "c1" with that key spec.
    CK_OBJECT_HANDLE containerObject(CK_OBJECT_CLASS cls, CK_BYTE keySpec);
    Bytes attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);

    CK_SESSION_HANDLE m_session = 0;
};

class P11LoggedInTest : public P11SessionTest {
protected:
    void SetUp() override;
};

// Attribute holding the bytes of a value that outlives the template.
template <typename T>
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, T& value) {
    return {type, &value, sizeof value};
}
inline CK_ATTRIBUTE attrBytes(CK_ATTRIBUTE_TYPE type, const std::string& text) {
    return {type, const_cast<char*>(text.data()), text.size()};
}

}  // namespace ukeysim::testing
