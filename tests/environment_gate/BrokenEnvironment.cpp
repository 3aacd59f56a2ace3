// A program whose environment cannot be set up, for the gate's own test.
#include <gtest/gtest.h>

namespace {

class BrokenEnvironment : public testing::Environment {
public:
    void SetUp() override { FAIL() << "the fixture could not be made"; }
};

const testing::Environment* const g_broken =
    testing::AddGlobalTestEnvironment(new BrokenEnvironment);

TEST(BrokenEnvironmentTest, NeverRuns) {}

}  // namespace
