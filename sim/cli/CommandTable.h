// Every ukeysim command, and the top-level help.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim/cli/Command.h"

namespace ukeysim {

class CommandTable {
public:
    static const std::vector<Command>& all();
    // Null when there is no such command.
    static const Command* find(const std::string& name);
    static void printUsage(std::ostream& out);
    static void printHelp(const Command& command, std::ostream& out);
};

}  // namespace ukeysim
