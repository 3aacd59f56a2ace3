/*
 * Joins the command groups into one table and serves lookup and help from it. find() and
 * printUsage() both go through all(), so a command added to a group becomes callable and listed
 * together.
 */
#include "sim/cli/CommandTable.h"

#include <iomanip>

#include "sim/cli/DemoCommand.h"
#include "sim/cli/ImportCommands.h"
#include "sim/cli/KeyCommands.h"
#include "sim/cli/ListCommands.h"

namespace ukeysim {

const std::vector<Command>& CommandTable::all() {
    // Built on the first call and not changed afterwards, which keeps the pointers that find()
    // returns valid.
    static const std::vector<Command> commands = [] {
        std::vector<Command> table;
        for (auto group :
             {KeyCommands::commands(), ListCommands::commands(), ImportCommands::commands(),
              std::vector<Command>{DemoCommand::command()}}) {
            table.insert(table.end(), group.begin(), group.end());
        }
        return table;
    }();
    return commands;
}

const Command* CommandTable::find(const std::string& name) {
    for (const Command& command : all()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

void CommandTable::printUsage(std::ostream& out) {
    out << "Usage: ukeysim [--store DIR] COMMAND [ARGS...]\n"
           "Drives the virtual key store of the key simulator. The store is DIR, else the\n"
           "folder in UKEYSIM_HOME, else $XDG_DATA_HOME/ukeysim (~/.local/share/ukeysim).\n\n"
           "Commands:\n";
    for (const Command& command : all()) {
        // The width applies to the name alone; a name of 13 or more characters would touch its
        // summary.
        out << "  " << std::left << std::setw(13) << command.name << command.summary << "\n";
    }
    out << "\n\"ukeysim COMMAND --help\" describes a command.\n";
}

void CommandTable::printHelp(const Command& command, std::ostream& out) {
    out << "Usage: ukeysim [--store DIR] " << command.name;
    for (const std::string& positional : command.positionals) {
        out << " " << positional;
    }
    // The help text is printed as it stands, so it must bring its own final newline.
    out << (command.options.empty() ? "" : " [OPTIONS]") << "\n" << command.help;
}

}  // namespace ukeysim
