// How slowly the wrapper lets calls reach the module, to play a card in tests and benches:
// a card's module reads the card at C_Initialize and talks to it on every call.
//   UKEY_P11WRAP_DELAY_INIT_MS  milliseconds C_Initialize waits before it goes on
//   UKEY_P11WRAP_DELAY_MS       milliseconds every other call waits (not a slot event wait,
//                               which blocks anyway)
//   UKEY_P11WRAP_INIT_GATE      a file: C_Initialize waits until it exists, so that a test
//                               can hold the module's start for as long as it looks
#pragma once

#include <chrono>
#include <string>

#include "tests/p11wrap/StrictRules.h"

class CallPace {
public:
    CallPace();

    // Waits as the module would before a call of this kind.
    void Wait(StrictRules::Kind kind) const;

private:
    std::chrono::milliseconds m_initDelay{0};
    std::chrono::milliseconds m_callDelay{0};
    std::string m_gate;
};
