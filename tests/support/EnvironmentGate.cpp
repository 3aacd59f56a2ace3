// A test program whose environment cannot be set up fails as a whole. GoogleTest would report
// each case skipped, and CTest counts a skipped case as no failure: a fixture broken on a CI
// machine (a token that cannot be made, a daemon that does not start) would pass unseen.
// Without the result printer no case says "skipped"; the environments still tear down, and
// the program's status is the failure.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class EnvironmentGate final : public testing::EmptyTestEventListener {
public:
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& unit) override {
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        if (!unit.ad_hoc_test_result().Failed() || listeners.default_result_printer() == nullptr) {
            return;
        }
        std::fprintf(stderr, "The test environment could not be set up: no case runs.\n");
        delete listeners.Release(listeners.default_result_printer());
    }
};

const bool g_gateAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentGate);
    return true;
}();

}  // namespace
