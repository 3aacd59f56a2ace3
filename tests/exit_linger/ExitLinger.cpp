// Preloaded into a test program, holds its end for a second after the other libraries'
// clean-up has run, so that a thread still calling into a module by then crashes the test
// every time rather than now and then.
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The tools the program starts (pkcs11-tool, softhsm2-util) end without waiting.
__attribute__((constructor)) void KeepToThisProgram() {
    unsetenv("LD_PRELOAD");
}

// Loaded first, so its clean-up runs last.
__attribute__((destructor)) void Linger() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace
