// ukeysim: creates, plugs, pulls and fills the virtual keys of the key simulator.
// Exit status: 0 success, 1 the operation failed, 2 bad command-line input.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sim/cli/CommandTable.h"
#include "sim/cli/UsageError.h"
#include "sim/store/StoreError.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// Removes a leading "--store DIR" or "--store=DIR" and returns the folder it names.
std::optional<std::filesystem::path> takeStoreOption(std::vector<std::string>& args) {
    const std::string option = "--store";
    // rfind at position 0 is a prefix test. An argument such as "--storex" therefore gets past
    // this line too and ends in the error below, not in the search for a command.
    if (args.empty() || args[0].rfind(option, 0) != 0) {
        return std::nullopt;
    }
    if (args[0].rfind(option + "=", 0) == 0) {
        // The path starts after the seven characters of "--store" and the equals sign:
        // "--store=/tmp/k" gives "/tmp/k".
        std::filesystem::path folder = args[0].substr(option.size() + 1);
        args.erase(args.begin());
        return folder;
    }
    if (args[0] != option || args.size() < 2) {
        throw ukeysim::UsageError("option --store needs a folder");
    }
    std::filesystem::path folder = args[1];
    args.erase(args.begin(), args.begin() + 2);
    return folder;
}

// Takes its own copy of the arguments because takeStoreOption erases from it; afterwards args[0]
// is the command name.
int runCommand(std::vector<std::string> args) {
    const std::optional<std::filesystem::path> storeFolder = takeStoreOption(args);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // Help that was asked for goes to standard output with status 0. A call without a command
        // gets the same text on standard error with status 2.
        ukeysim::CommandTable::printUsage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? kBadUsage : 0;
    }
    const ukeysim::Command* command = ukeysim::CommandTable::find(args[0]);
    if (command == nullptr) {
        throw ukeysim::UsageError("unknown command \"" + args[0] + "\"; see \"ukeysim --help\"");
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Looked for before the arguments are parsed and the store object is made, so help needs
    // neither a complete command line nor a store.
    for (const std::string& arg : rest) {
        if (arg == "--help" || arg == "-h") {
            ukeysim::CommandTable::printHelp(*command, std::cout);
            return 0;
        }
    }
    const ukeysim::CommandLine commandLine(rest, command->options, command->positionals);
    ukeysim::KeyStore store(storeFolder ? *storeFolder : ukeysim::KeyStore::defaultPath());
    command->run(store, commandLine, std::cout);
    return 0;
}

}  // namespace

// Handlers are tried in order, so the one for std::exception stays last: UsageError derives from
// it and would otherwise end with status 1 instead of 2.
int main(int argc, char** argv) {
    try {
        return runCommand(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ukeysim::UsageError& e) {
        std::cerr << "ukeysim: " << e.what() << "\n";
        return kBadUsage;
    } catch (const ukeysim::StoreError& e) {
        std::cerr << "ukeysim: " << e.what() << "\n";
        // Bad input that only the store could detect counts as a usage error, status 2; its other
        // errors give status 1.
        return e.kind() == ukeysim::StoreError::Kind::BadInput ? kBadUsage : kFailed;
    } catch (const std::exception& e) {
        std::cerr << "ukeysim: " << e.what() << "\n";
        return kFailed;
    }
}
