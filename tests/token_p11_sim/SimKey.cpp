/*
 * Sets up one simulated key for the whole test program and gives tests direct access to its
 * objects. Registering the environment during static initialisation makes GoogleTest run SetUp
 * before the first test and TearDown after the last. SetUp points the environment variables at the
 * temporary store and the simulator module before it initialises the wrapper. SetObjects and
 * Objects then go through the default store, so they work without a PKCS#11 session.
 */
#include "tests/token_p11_sim/SimKey.h"

#include <cstdlib>

#include "sim/store/KeyStore.h"
#include "token/CP11Inter.h"

uint32_t SimKey::s_slotID = 0;

namespace {
::testing::Environment* const g_key = ::testing::AddGlobalTestEnvironment(new SimKey);
}

void SimKey::SetUp() {
    char pattern[] = "/tmp/token_p11_sim_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ASSERT_EQ(setenv("UKEYSIM_HOME", m_dir.c_str(), 1), 0);
    ukeysim::KeyStore store(m_dir);
    ukeysim::VirtualKey key;
    key.name = kKeyName;
    key.serial = "SIM0001";
    key.label = kLabel;
    key.resetPin("123456");
    store.createKey(key);
    s_slotID = store.plug(kKeyName);
    ASSERT_EQ(setenv("P11_FAULT_TARGET", SIM_P11_MODULE_PATH, 1), 0);
    CP11Inter binder(0);
    ASSERT_EQ(binder.Init(P11_FAULT_MODULE_PATH), 0u);
}

void SimKey::TearDown() {
    // With an error_code the removal reports failure without throwing, so a leftover directory
    // does not break the end of the run.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// The key outlives each test, so earlier objects are cleared first; the new ones are created in
// vector order.
void SimKey::SetObjects(const std::vector<ukeysim::AttributeMap>& objects) {
    ukeysim::KeyStore::openDefault().modifyKey(kKeyName, [&](ukeysim::VirtualKey& key) {
        key.objects.clear();
        for (const ukeysim::AttributeMap& object : objects) {
            key.createObject(object);
        }
    });
}

std::vector<ukeysim::AttributeMap> SimKey::Objects() {
    std::vector<ukeysim::AttributeMap> objects;
    for (const ukeysim::KeyObject& object :
         ukeysim::KeyStore::openDefault().readKey(kKeyName).objects) {
        objects.push_back(object.attributes());
    }
    return objects;
}
