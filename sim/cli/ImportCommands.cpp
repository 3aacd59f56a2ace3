#include "sim/cli/ImportCommands.h"

#include <stdexcept>

#include "sim/cli/CertificateMaker.h"
#include "sim/cli/CredentialLoader.h"
#include "sim/cli/PinPrompt.h"
#include "sim/cli/UsageError.h"
#include "sim/store/ContainerLayout.h"

namespace ukeysim {

namespace {

// These strings are built during static initialization, so commands() must not be called from a
// static initializer in another source file, where they might not exist yet.
const std::string kTargetHelp =
    "  --container NAME     container name, 1 to 255 bytes (required)\n"
    "  --key-spec 1|2       key spec of the pair (default 1)\n";
const std::string kVendorByteHelp =
    "  --vendor-byte N      vendor byte (0x80000002) of the private key, 1 to 255 (default 1)\n";

// Appends the two options that target reads for every command here. The vector is taken by value,
// so the caller's braced list can be extended in place.
std::vector<CommandLine::OptionSpec> withTarget(std::vector<CommandLine::OptionSpec> options) {
    options.push_back({"container"});
    options.push_back({"key-spec"});
    return options;
}

}  // namespace

std::vector<Command> ImportCommands::commands() {
    return {
        {"import",
         {"NAME"},
         withTarget({{"file"}, {"key-file"}, {"password", true, true}, {"vendor-byte"}}),
         "import a certificate with its private key into a container",
         "Imports an RSA, SM2 or EC (P-256, P-384) certificate and its private key into a\n"
         "container of the key NAME: name marker, private key, public key and certificate,\n"
         "replacing those of the same container and key spec.\n" +
             kTargetHelp +
             "  --file FILE          certificate (PEM or DER), or PKCS#12 with the key\n"
             "  --key-file FILE      private key (PEM or DER) when FILE holds none\n"
             "  --password [TEXT]    password of the PKCS#12 file or the encrypted PEM key;\n"
             "                       without a value it is read from standard input, or asked\n"
             "                       for without echo on a terminal\n" +
             kVendorByteHelp,
         importCertAndKey},
        {"add-keypair",
         {"NAME"},
         withTarget(
             {{"key-file"}, {"password", true, true}, {"generate"}, {"bits"}, {"vendor-byte"}}),
         "add a key pair without a certificate",
         "Adds a key pair to a container of the key NAME without a certificate.\n" + kTargetHelp +
             "  --key-file FILE      private key (PEM, DER or PKCS#12)\n"
             "  --password [TEXT]    its password; without a value read as for import\n"
             "  --generate KIND      generate the pair instead: rsa, sm2, ec-p256 or ec-p384\n"
             "  --bits N             RSA key size for --generate (1024 to 4096, default 2048)\n" +
             kVendorByteHelp,
         addKeyPair},
        {"add-cert",
         {"NAME"},
         withTarget({{"file"}, {"password", true, true}}),
         "add a certificate without a key",
         "Adds a certificate to a container of the key NAME without touching its keys.\n" +
             kTargetHelp +
             "  --file FILE          certificate (PEM, DER or PKCS#12)\n"
             "  --password [TEXT]    password of a PKCS#12 file; without a value read as for\n"
             "                       import\n",
         addCert},
    };
}

// Collects the options that say where objects go, with 1 as the default for both numbers. add-cert
// does not declare --vendor-byte and makes no use of that field.
ImportCommands::Target ImportCommands::target(const CommandLine& args) {
    Target where{args.required("container"),
                 static_cast<uint8_t>(args.number("key-spec", 1, 2).value_or(1)),
                 static_cast<uint8_t>(args.number("vendor-byte", 1, 255).value_or(1))};
    // Checked here, ahead of any password prompt or file access, so a bad container name is
    // reported first.
    ContainerLayout::checkContainer(where.container, where.keySpec);
    return where;
}

void ImportCommands::report(const Target& where, const std::string& what, std::ostream& out) {
    // The key spec is cast to int because a stream prints uint8_t as a character: 1 would come out
    // as a control character instead of a digit.
    out << "added " << what << " to container \"" << where.container << "\" key spec "
        << static_cast<int>(where.keySpec) << "\n";
}

std::optional<std::string> ImportCommands::passwordOf(const CommandLine& args) {
    return PinPrompt::fromOption(args, PinPrompt::Secret::Password);
}

// Picks the private key: --key-file wins whenever it is given, and fromCertFile is then dropped
// even if it holds a key. Without the option the result may be null, so a caller that passes a
// possibly null key has to check it. The same password serves both files.
EvpPkeyPtr ImportCommands::keyFromArgs(const CommandLine& args,
                                       const std::optional<std::string>& password,
                                       EvpPkeyPtr fromCertFile) {
    const std::optional<std::string> keyFile = args.value("key-file");
    if (!keyFile) {
        return fromCertFile;
    }
    // Only the key is taken from the loaded result; a certificate in the same file is freed at the
    // end of this statement.
    EvpPkeyPtr key = CredentialLoader::load(*keyFile, password).key;
    if (!key) {
        throw std::runtime_error("\"" + *keyFile + "\" holds no private key");
    }
    return key;
}

EvpPkeyPtr ImportCommands::generatedKey(const CommandLine& args) {
    const std::string kind = args.required("generate");
    if (kind == "sm2") {
        return CertificateMaker::generateSm2();
    }
    if (kind == "ec-p256" || kind == "ec-p384") {
        return CertificateMaker::generateEc(kind == "ec-p256" ? "P-256" : "P-384");
    }
    if (kind != "rsa") {
        throw UsageError("--generate takes rsa, sm2, ec-p256 or ec-p384");
    }
    return CertificateMaker::generateRsa(
        static_cast<unsigned>(args.number("bits", 1024, 4096).value_or(2048)));
}

void ImportCommands::importCertAndKey(KeyStore& store, const CommandLine& args, std::ostream& out) {
    const Target where = target(args);
    const std::string file = args.required("file");
    // Read once: standard input holds it only once.
    const std::optional<std::string> password = passwordOf(args);
    // Not const, because the key is moved out of it below while the certificate stays here until
    // the end of the function.
    CredentialLoader::Credentials found = CredentialLoader::load(file, password);
    if (!found.cert) {
        throw std::runtime_error("\"" + file + "\" holds no certificate");
    }
    const EvpPkeyPtr key = keyFromArgs(args, password, std::move(found.key));
    // Reached with null only when --key-file was not given, since keyFromArgs throws for a key
    // file without a key. That is why the message names the certificate file.
    if (!key) {
        throw std::runtime_error("\"" + file + "\" holds no private key; give one with --key-file");
    }
    // OpenSSL returns 1 only when the public parts agree. Without this test, a mistaken --key-file
    // would put a certificate and an unrelated key side by side in one container.
    if (X509_check_private_key(found.cert.get(), key.get()) != 1) {
        throw std::runtime_error("the private key does not belong to the certificate");
    }
    // Both puts share one modifyKey call, so the pair and its certificate form a single change to
    // the key. The callback captures by reference and relies on found and key outliving it.
    store.modifyKey(args.positional(0), [&](VirtualKey& virtualKey) {
        ContainerLayout::putKeyPair(virtualKey, where.container, where.keySpec, key.get(),
                                    where.vendorByte);
        ContainerLayout::putCertificate(virtualKey, where.container, where.keySpec,
                                        found.cert.get());
    });
    report(where, "certificate and key pair", out);
}

void ImportCommands::addKeyPair(KeyStore& store, const CommandLine& args, std::ostream& out) {
    const Target where = target(args);
    // Equal values mean both options were given (true, true) or neither was (false, false); both
    // cases are refused.
    if (args.has("generate") == args.has("key-file")) {
        throw UsageError("give exactly one of --key-file and --generate");
    }
    // The password is read only on the key file path, so --generate never waits for input. Passing
    // nullptr is fine here: --key-file is known to be present, and keyFromArgs then returns a key
    // or throws.
    const EvpPkeyPtr key =
        args.has("generate") ? generatedKey(args) : keyFromArgs(args, passwordOf(args), nullptr);
    store.modifyKey(args.positional(0), [&](VirtualKey& virtualKey) {
        ContainerLayout::putKeyPair(virtualKey, where.container, where.keySpec, key.get(),
                                    where.vendorByte);
    });
    report(where, "key pair", out);
}

void ImportCommands::addCert(KeyStore& store, const CommandLine& args, std::ostream& out) {
    const Target where = target(args);
    const std::string file = args.required("file");
    // A private key found in the same file is freed here, and the key pair objects of the
    // container are not passed to any call.
    const X509Ptr cert = CredentialLoader::load(file, passwordOf(args)).cert;
    if (!cert) {
        throw std::runtime_error("\"" + file + "\" holds no certificate");
    }
    store.modifyKey(args.positional(0), [&](VirtualKey& virtualKey) {
        ContainerLayout::putCertificate(virtualKey, where.container, where.keySpec, cert.get());
    });
    report(where, "certificate", out);
}

}  // namespace ukeysim
