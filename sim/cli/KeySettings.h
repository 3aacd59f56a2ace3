// The key settings that "create" and "set" share: label, serial, PIN, tries, flags, ...
#pragma once

#include <string>
#include <vector>

#include "sim/cli/CommandLine.h"
#include "sim/store/VirtualKey.h"

namespace ukeysim {

class KeySettings {
public:
    static std::vector<CommandLine::OptionSpec> options();
    static std::string help();
    // Throws UsageError for malformed numbers; the store validates the result.
    static void apply(const CommandLine& args, VirtualKey& key);

private:
    static void applyPin(const CommandLine& args, VirtualKey& key);
    static void applyTries(const CommandLine& args, VirtualKey& key);
};

}  // namespace ukeysim
