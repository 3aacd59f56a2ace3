/*
 * Maps the whole-key commands onto KeyStore calls, with positional argument 0 as the key name
 * throughout. create fills a fresh VirtualKey and stores it, while set edits a stored one through
 * modifyKey; both leave the reading of options to KeySettings::apply. Failures leave as
 * exceptions, and success is reported only after the store call has returned.
 */
#include "sim/cli/KeyCommands.h"

#include <openssl/rand.h>

#include <filesystem>
#include <stdexcept>

#include "sim/cli/KeySettings.h"
#include "sim/cli/UsageError.h"

namespace ukeysim {

std::vector<Command> KeyCommands::commands() {
    // create accepts what set accepts plus --plug, so a setting added to KeySettings::options()
    // reaches both commands.
    std::vector<CommandLine::OptionSpec> createOptions = KeySettings::options();
    createOptions.push_back({"plug", false});
    return {
        {"create",
         {"NAME"},
         createOptions,
         "create a virtual key",
         "Creates a key named NAME (A-Z, a-z, 0-9, '_', '-'). Without --pin its PIN is never\n"
         "set; without --serial it gets a random one.\n" +
             KeySettings::help() + "  --plug               plug the new key at once\n",
         create},
        {"delete",
         {"NAME"},
         {},
         "delete a virtual key (pulled first)",
         "Deletes the key NAME and its objects; a plugged key is pulled first.\n",
         remove},
        {"plug",
         {"NAME"},
         {},
         "plug a key into a slot and print the slot id",
         "Plugs the key NAME into the smallest free slot (from 1) and prints the slot id.\n"
         "A plugged key keeps its slot.\n",
         plug},
        {"pull",
         {"NAME"},
         {},
         "pull a key out of its slot",
         "Pulls the key NAME out of its slot; fails when it is not plugged.\n",
         pull},
        {"set",
         {"NAME"},
         KeySettings::options(),
         "change a key's settings",
         "Changes settings of the key NAME in one atomic step.\n" + KeySettings::help(),
         set},
    };
}

// Seven random bytes become 14 hex digits, high half first, so 0x3A adds "3A". With the two-letter
// prefix that makes 16 characters, exactly the longest serial that --serial allows.
std::string KeyCommands::randomSerial() {
    unsigned char bytes[7];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes for a serial number");
    }
    std::string serial = "ZD";
    for (const unsigned char byte : bytes) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        serial += kHex[byte >> 4];
        serial += kHex[byte & 0x0F];
    }
    return serial;
}

void KeyCommands::create(KeyStore& store, const CommandLine& args, std::ostream& out) {
    VirtualKey key;
    key.name = args.positional(0);
    // Both defaults are set before apply so that options can override them; in the other order the
    // random serial would replace the one from --serial.
    key.serial = randomSerial();
    key.pinNeverSet = true;
    KeySettings::apply(args, key);
    store.createKey(key);
    out << "created key " << key.name << " (serial " << key.serial << ")\n";
    if (args.has("plug")) {
        out << "plugged into slot " << store.plug(key.name) << "\n";
    }
}

void KeyCommands::remove(KeyStore& store, const CommandLine& args, std::ostream& out) {
    store.deleteKey(args.positional(0));
    out << "deleted key " << args.positional(0) << "\n";
}

void KeyCommands::plug(KeyStore& store, const CommandLine& args, std::ostream& out) {
    // Prints the bare number, with no words around it, so that a script can use the output
    // directly.
    out << store.plug(args.positional(0)) << "\n";
}

void KeyCommands::pull(KeyStore& store, const CommandLine& args, std::ostream& out) {
    const std::string& name = args.positional(0);
    // A false result from pull is reported as "not plugged", so an unknown name is caught first to
    // get its own message.
    if (!std::filesystem::exists(store.keyFile(name))) {
        throw std::runtime_error("no key named \"" + name + "\"");
    }
    if (!store.pull(name)) {
        throw std::runtime_error("key " + name + " is not plugged");
    }
    out << "pulled key " << name << "\n";
}

void KeyCommands::set(KeyStore& store, const CommandLine& args, std::ostream& out) {
    bool any = false;
    // Walks the same list that apply serves, so a new setting counts here without further change.
    // If none is given the command stops, instead of reporting an update that changed nothing.
    for (const CommandLine::OptionSpec& option : KeySettings::options()) {
        any = any || args.has(option.name);
    }
    if (!any) {
        throw UsageError("nothing to set; see \"ukeysim set --help\"");
    }
    // apply works on the key as stored, so --tries alone is checked against that key's present
    // maximum.
    store.modifyKey(args.positional(0), [&](VirtualKey& key) { KeySettings::apply(args, key); });
    out << "updated key " << args.positional(0) << "\n";
}

}  // namespace ukeysim
