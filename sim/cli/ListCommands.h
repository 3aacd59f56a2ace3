// Commands that show keys, slots and objects.
#pragma once

#include <vector>

#include "sim/cli/Command.h"

namespace ukeysim {

class ListCommands {
public:
    static std::vector<Command> commands();

private:
    static void list(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void slots(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void objects(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void printKey(const VirtualKey& key, uint32_t slotId, std::ostream& out);
    static void printObject(const KeyObject& object, bool allAttributes, std::ostream& out);
    static std::string pinState(const VirtualKey& key);
};

}  // namespace ukeysim
