// Token information comes from the token service, not from the module.
#include <cstring>

#include "tests/token_p11_sim/SimSessionTest.h"

namespace {

TEST(DeviceInfoTest, ReadsTheTokenServiceRecord) {
    CP11Inter p11(0);  // unbound: the module is not needed
    _S_DEV_CONFIG info{};
    ASSERT_EQ(p11.GetDeviceInfo(SimKey::SlotID(), &info), 0u);
    EXPECT_EQ(
        std::memcmp(info.appInfoRW.p11Info.label, SimKey::kLabel, std::strlen(SimKey::kLabel)), 0);
    EXPECT_EQ(p11.GetDeviceInfo(SimKey::SlotID(), nullptr), 0u);
    EXPECT_NE(p11.GetDeviceInfo(SimKey::SlotID() + 100, &info), 0u);
}

}  // namespace
