// Commands that put containers on a key: certificate with key pair, key pair, certificate.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/cli/Command.h"
#include "sim/cli/OpenSslPtr.h"

namespace ukeysim {

class ImportCommands {
public:
    static std::vector<Command> commands();

private:
    struct Target {
        std::string container;
        uint8_t keySpec;
        uint8_t vendorByte;
    };

    static void importCertAndKey(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void addKeyPair(KeyStore& store, const CommandLine& args, std::ostream& out);
    static void addCert(KeyStore& store, const CommandLine& args, std::ostream& out);

    static Target target(const CommandLine& args);
    // The password option's value, or the password read as PinPrompt reads it.
    static std::optional<std::string> passwordOf(const CommandLine& args);
    static EvpPkeyPtr keyFromArgs(const CommandLine& args,
                                  const std::optional<std::string>& password,
                                  EvpPkeyPtr fromCertFile);
    static EvpPkeyPtr generatedKey(const CommandLine& args);
    static void report(const Target& where, const std::string& what, std::ostream& out);
};

}  // namespace ukeysim
