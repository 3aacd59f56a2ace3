/*
 * Calls TestApp() before GoogleTest reads its flags and runs the tests.
 */
#include <gtest/gtest.h>

#include "../pinpad_support/PinpadTestSupport.h"

int main(int argc, char** argv) {
    TestApp();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
