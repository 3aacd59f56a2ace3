// A PIN given without a value on the command line: read from standard input, so that it
// never shows in the process list. On a terminal the user is asked with echo switched off.
#pragma once

#include <optional>
#include <string>

namespace ukeysim {

class PinPrompt {
public:
    // One line, without its line end. Throws UsageError when standard input ends first.
    static std::string read();

private:
    static std::optional<std::string> readLine();
};

}  // namespace ukeysim
