/*
 * Declares the settings options, describes them and writes the given ones into a VirtualKey;
 * fields whose option is absent keep their value. apply is the entry point and its order matters:
 * the maximum tries come first, then the PINs, then the explicit tries, because each step builds
 * on the one before. The key is changed in place, so an exception midway leaves the earlier
 * changes in the object.
 */
#include "sim/cli/KeySettings.h"

#include <algorithm>
#include <limits>

#include "sim/cli/PinPrompt.h"
#include "sim/cli/UsageError.h"

namespace ukeysim {

namespace {
// Upper bound for the options stored in uint32_t fields, which keeps those casts lossless.
constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
}

// Each name here needs a counterpart in help() and in apply or its helpers; set also uses the list
// to decide whether there is anything to do.
std::vector<CommandLine::OptionSpec> KeySettings::options() {
    return {{"label"},
            {"serial"},
            {"manufacturer"},
            {"model"},
            {"pin", true, true},
            {"pin-never-set", false},
            {"so-pin", true, true},
            {"tries"},
            {"max-tries"},
            {"flags"},
            {"quick-login"},
            {"dual-cert"},
            {"language"}};
}

std::string KeySettings::help() {
    return "  --label TEXT         key label, at most 32 bytes of UTF-8\n"
           "  --serial TEXT        serial number, 1 to 16 printable ASCII characters\n"
           "  --manufacturer TEXT  manufacturer id, at most 32 bytes\n"
           "  --model TEXT         model, at most 16 bytes\n"
           "  --pin [PIN]          set the user PIN (stored only as a salted hash); resets tries.\n"
           "                       Without a value the PIN is read from standard input, or\n"
           "                       asked for without echo on a terminal, so that other users\n"
           "                       do not see it in the process list\n"
           "  --pin-never-set      mark the PIN as never set; without --pin the key has no PIN\n"
           "  --so-pin [PIN]       set the security officer PIN (salted hash only); resets its\n"
           "                       tries. Without a value it is read as --pin's is (after\n"
           "                       the PIN when both are read)\n"
           "  --tries N            remaining PIN tries (0 blocks the PIN)\n"
           "  --max-tries N        maximum PIN tries, 1 to 15\n"
           "  --flags N            PKCS#11 token flags (decimal or 0x hex)\n"
           "  --quick-login 0|1    quick-login flag\n"
           "  --dual-cert N        dual-certificate mode (0 off, non-zero on)\n"
           "  --language N         PIN pad language (2052 Chinese, 1033 English)\n";
}

void KeySettings::applyPin(const CommandLine& args, VirtualKey& key) {
    // The user PIN is read before the officer PIN, as the help text promises. When both come from
    // standard input, swapping these blocks would swap the two PINs.
    if (const auto pin = PinPrompt::fromOption(args, PinPrompt::Secret::UserPin)) {
        key.resetPin(*pin);
    }
    if (const auto soPin = PinPrompt::fromOption(args, PinPrompt::Secret::OfficerPin)) {
        key.resetSoPin(*soPin);
    }
    // Handled after the PIN so that both options can be combined: the new PIN stays as an initial
    // one and the key is still marked never set. Alone, the option also drops any PIN the key had.
    if (args.has("pin-never-set")) {
        if (!args.has("pin")) {
            key.userPin.reset();
        }
        key.markPinNeverSet();
    }
}

void KeySettings::applyTries(const CommandLine& args, VirtualKey& key) {
    if (const auto tries = args.number("tries", 0, VirtualKey::kMaxTriesLimit)) {
        // Compares with the maximum already updated by apply: --max-tries 5 --tries 6 throws,
        // while --max-tries 10 --tries 6 leaves 6 of 10.
        if (*tries > key.maxTries) {
            throw UsageError("--tries cannot exceed the maximum tries (" +
                             std::to_string(key.maxTries) + ")");
        }
        key.remainingTries = static_cast<uint8_t>(*tries);
    }
}

void KeySettings::apply(const CommandLine& args, VirtualKey& key) {
    // Pairs each text option with the field it fills. The pointers refer to members of key and are
    // used only within this loop.
    for (auto [option, field] :
         {std::pair{"label", &key.label}, std::pair{"serial", &key.serial},
          std::pair{"manufacturer", &key.manufacturer}, std::pair{"model", &key.model}}) {
        if (const auto text = args.value(option)) {
            *field = *text;
        }
    }
    // A new PIN starts from the new maximum tries; an explicit --tries wins over both.
    if (const auto maxTries = args.number("max-tries", 1, VirtualKey::kMaxTriesLimit)) {
        key.maxTries = static_cast<uint8_t>(*maxTries);
        // Lowering the maximum pulls the remaining tries down with it: 10 of 10 with --max-tries 6
        // becomes 6 of 6. Raising it gives none back: 3 of 10 with --max-tries 15 becomes 3 of 15.
        key.remainingTries = std::min(key.remainingTries, key.maxTries);
    }
    applyPin(args, key);
    applyTries(args, key);
    if (const auto flags = args.number("flags", 0, kU32Max)) {
        key.tokenFlags = static_cast<uint32_t>(*flags);
    }
    if (const auto quickLogin = args.number("quick-login", 0, 1)) {
        key.quickLogin = *quickLogin == 1;
    }
    if (const auto dualCert = args.number("dual-cert", 0, kU32Max)) {
        key.dualCertMode = static_cast<uint32_t>(*dualCert);
    }
    // The bound is the largest uint16_t, so both documented languages, 2052 and 1033, fit the
    // cast.
    if (const auto language = args.number("language", 0, 0xFFFF)) {
        key.pinpadLanguage = static_cast<uint16_t>(*language);
    }
}

}  // namespace ukeysim
