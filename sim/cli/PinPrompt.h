// A PIN or password given without a value on the command line: read from standard input, so
// that it never shows in the process list. On a terminal the user is asked with echo switched
// off. Several of them in one call are read one line each: the user PIN, then the officer
// PIN, then the password.
#pragma once

#include <optional>
#include <string>

#include "sim/cli/CommandLine.h"

namespace ukeysim {

class PinPrompt {
public:
    enum class Secret { UserPin, OfficerPin, Password };

    // Nullopt when the option of the secret is not given; its value when it has one; else
    // one line of standard input, without its line end. Throws UsageError when standard
    // input ends first.
    static std::optional<std::string> fromOption(const CommandLine& args, Secret secret);

private:
    struct Names {
        const char* option;  // without the leading dashes
        const char* prompt;
        const char* what;  // in the error text
    };

    static Names namesOf(Secret secret);
    static std::string read(const Names& names);
    static std::optional<std::string> readLine();
};

}  // namespace ukeysim
