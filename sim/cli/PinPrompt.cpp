#include "sim/cli/PinPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "sim/cli/UsageError.h"

namespace ukeysim {

std::string PinPrompt::read() {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "PIN: " << std::flush;
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const std::optional<std::string> pin = readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!pin) {
        throw UsageError("option --pin without a value needs the PIN on standard input");
    }
    return *pin;
}

std::optional<std::string> PinPrompt::readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace ukeysim
