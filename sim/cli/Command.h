// One ukeysim command: its syntax, help text and action.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/cli/CommandLine.h"
#include "sim/store/KeyStore.h"

namespace ukeysim {

struct Command {
    std::string name;
    std::vector<std::string> positionals;
    std::vector<CommandLine::OptionSpec> options;
    std::string summary;  // one line for the command list
    std::string help;     // option descriptions for "ukeysim NAME --help"
    std::function<void(KeyStore&, const CommandLine&, std::ostream&)> run;
};

}  // namespace ukeysim
