#include "tests/p11wrap/CallPace.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// A gate is looked at this often: a test module's wait, not a device's.
constexpr std::chrono::milliseconds kGateLook{5};
// Delays longer than this are taken as a mistake in the setting.
constexpr long kLongestDelayMs = 60000;

std::chrono::milliseconds Milliseconds(const char* name) {
    const char* value = std::getenv(name);
    const long ms = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    return std::chrono::milliseconds(ms > 0 && ms <= kLongestDelayMs ? ms : 0);
}

}  // namespace

CallPace::CallPace()
    : m_initDelay(Milliseconds("UKEY_P11WRAP_DELAY_INIT_MS")),
      m_callDelay(Milliseconds("UKEY_P11WRAP_DELAY_MS")) {
    if (const char* gate = std::getenv("UKEY_P11WRAP_INIT_GATE")) {
        m_gate = gate;
    }
}

void CallPace::Wait(StrictRules::Kind kind) const {
    switch (kind) {
        case StrictRules::Kind::Initialize:
            std::this_thread::sleep_for(m_initDelay);
            while (!m_gate.empty() && access(m_gate.c_str(), F_OK) != 0) {
                std::this_thread::sleep_for(kGateLook);
            }
            break;
        case StrictRules::Kind::WaitForSlotEvent:
            break;
        case StrictRules::Kind::Finalize:
        case StrictRules::Kind::Other:
            std::this_thread::sleep_for(m_callDelay);
            break;
    }
}
