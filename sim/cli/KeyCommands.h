// Commands that create, delete, plug, pull and change whole keys.
#pragma once

#include <vector>

#include "sim/cli/Command.h"

namespace ukeysim {

class KeyCommands {
public:
    // The handlers below are private, so this table is the only way other classes get to them.
    static std::vector<Command> commands();

private:
    static void create(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void remove(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void plug(KeyStore& store, const CommandLine& args, std::ostream& out);
    // Throws std::runtime_error both for an unknown name and for a key that is not plugged.
    static void pull(KeyStore& store, const CommandLine& args, std::ostream& out);
    // Throws UsageError when no settings option is given.
    static void set(KeyStore& store, const CommandLine& args, std::ostream& out);
    static std::string randomSerial();
};

}  // namespace ukeysim
