/*
 * Resolves a secret option to nothing, to the value given with it, or to one line of standard
 * input. The names chosen for the secret drive the option lookup, the prompt and the error text
 * alike. Nothing is kept between calls except the read position of std::cin, so the order of the
 * calls decides which line goes to which secret.
 */
#include "sim/cli/PinPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "sim/cli/UsageError.h"

namespace ukeysim {

std::optional<std::string> PinPrompt::fromOption(const CommandLine& args, Secret secret) {
    const Names names = namesOf(secret);
    if (!args.has(names.option)) {
        return std::nullopt;
    }
    const std::optional<std::string> given = args.value(names.option);
    return given ? *given : read(names);
}

PinPrompt::Names PinPrompt::namesOf(Secret secret) {
    switch (secret) {
        case Secret::OfficerPin:
            return {"so-pin", "Officer PIN: ", "officer PIN"};
        case Secret::Password:
            return {"password", "Password: ", "password"};
        case Secret::UserPin:
            break;
    }
    return {"pin", "PIN: ", "PIN"};
}

std::string PinPrompt::read(const Names& names) {
    termios saved{};
    // Reading the settings has to succeed too, because they are what is put back afterwards. Piped
    // input skips the prompt and the echo handling.
    const bool terminal = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << names.prompt << std::flush;
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const std::optional<std::string> secret = readLine();
    // Echo comes back before the check for a missing line, so the throw below cannot leave the
    // terminal silent.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the line break is written here.
        std::cerr << "\n";
    }
    if (!secret) {
        throw UsageError(std::string("option --") + names.option + " without a value needs the " +
                         names.what + " on standard input");
    }
    return *secret;
}

std::optional<std::string> PinPrompt::readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    // getline removes only the "\n"; a line "1234\r\n" would otherwise give a PIN of five
    // characters.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace ukeysim
