/*
 * Runs the built ukeysim program as a separate process on a temporary store and checks its exit
 * status and output, then opens the same store through the library to see what was really written.
 * Certificates, keys and PKCS#12 files for the import tests are made on the spot with
 * CertificateMaker and OpenSSL and written into that folder. A key read from the store is a
 * snapshot, so a test reads it again after each command that changes it.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include "contract/Pkcs11.h"

#include <fstream>
#include <set>

#include "TempStore.h"
#include "ToolRun.h"
#include "sim/cli/CertificateMaker.h"
#include "sim/store/ContainerLayout.h"

using ukeysim::CertificateMaker;
using ukeysim::ContainerLayout;
using ukeysim::EvpPkeyPtr;
using ukeysim::KeyObject;
using ukeysim::VirtualKey;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// store.
class UkeysimToolTest : public ::testing::Test {
protected:
    // Passes no standard input, so a command that waits for a secret there finds none.
    ToolRun ukeysim(const std::vector<std::string>& args) {
        return ToolRun::run(temp.path(), args);
    }

    // Runs a command that must succeed.
    std::string ok(const std::vector<std::string>& args) {
        // A function that returns a value cannot use ASSERT, so after a failure the test goes on
        // with whatever output there was. The first argument names the command in the message, so
        // args must not be empty.
        const ToolRun r = ukeysim(args);
        EXPECT_EQ(r.exitCode, 0) << args.at(0) << ": " << r.err;
        return r.out;
    }

    // Places the test's own files in the store folder, so they go away together with it.
    std::string file(const std::string& name) { return (temp.path() / name).string(); }

    // Counts matches for one class, container and key spec, so a test can tell "none" and
    // "duplicated" apart from the single object it expects.
    size_t count(const VirtualKey& key, unsigned long objectClass, const std::string& container,
                 uint8_t keySpec) {
        return key.findObjects(ContainerLayout::containerTemplate(objectClass, container, keySpec))
            .size();
    }

    TempStore temp;
};

// Either pointer may be null and is then left out, so one helper writes a certificate, a key or
// both. The key is written without a passphrase. A failed ASSERT ends only this helper, not the
// test that called it.
void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    if (cert != nullptr) {
        PEM_write_X509(out, cert);
    }
    if (key != nullptr) {
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    }
    std::fclose(out);
}

void writeDer(const std::string& path, X509* cert) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    i2d_X509_fp(out, cert);
    std::fclose(out);
}

// The zeros let OpenSSL choose its default algorithms and iteration counts. PKCS12_create refuses
// a key that does not fit the certificate, so the mismatched pair of the bad input tests has to be
// a PEM file.
void writeP12(const std::string& path, X509* cert, EVP_PKEY* key, const char* password) {
    PKCS12* p12 = PKCS12_create(password, "k", key, cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    FILE* out = std::fopen(path.c_str(), "wb");
    i2d_PKCS12_fp(out, p12);
    std::fclose(out);
    PKCS12_free(p12);
}

// Checks the demo keys by slot and not by name: the first has PINs and containers, the second has
// never had a PIN set.
TEST_F(UkeysimToolTest, DemoMakesTwoPluggedKeys) {
    ok({"demo"});
    const auto slots = temp.store().pluggedSlots();
    ASSERT_EQ(slots.size(), 2u);
    VirtualKey first = temp.store().readSlot(slots[0].slotId);
    const VirtualKey second = temp.store().readSlot(slots[1].slotId);
    EXPECT_EQ(first.verifyPin("123456").status, ukeysim::PinResult::Status::Ok);
    EXPECT_EQ(first.verifySoPin("12345678").status, ukeysim::PinResult::Status::Ok);
    EXPECT_EQ(count(first, CKO_CERTIFICATE, "rsa-cert", 1), 1u);
    EXPECT_EQ(count(first, CKO_CERTIFICATE, "sm2-cert", 1), 1u);
    // This container has a key pair of spec 2 but no certificate, as the next check confirms.
    EXPECT_EQ(count(first, CKO_PRIVATE_KEY, "pending", 2), 1u);
    EXPECT_EQ(count(first, CKO_CERTIFICATE, "pending", 2), 0u);
    EXPECT_TRUE(second.pinNeverSet);

    // A second run must refuse to touch the existing keys and name the option that allows it; with
    // that option it succeeds.
    const ToolRun again = ukeysim({"demo"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("--force"), std::string::npos);
    ok({"demo", "--force"});

    const std::string listing = ok({"list"});
    EXPECT_NE(listing.find("demo1"), std::string::npos);
    EXPECT_NE(listing.find("never set"), std::string::npos);
}

// The printed path must be the file the store itself reports, and that file alone must be enough
// to verify both certificates.
TEST_F(UkeysimToolTest, DemoCertificatesHaveLabelsOfTheirOwnAndChainToTheCaFile) {
    const std::string out = ok({"demo"});
    const std::string caFile = temp.store().demoCaFile().string();
    EXPECT_NE(out.find("CA certificates: " + caFile + "\n"), std::string::npos) << out;

    X509_STORE* roots = X509_STORE_new();
    ASSERT_EQ(X509_STORE_load_file(roots, caFile.c_str()), 1);
    const VirtualKey demo1 = temp.store().readKey("demo1");
    // Collects both labels; a set drops duplicates, so a size of 2 at the end proves that they
    // differ.
    std::set<ukeysim::Bytes> labels;
    for (const char* container : {"rsa-cert", "sm2-cert"}) {
        const auto ids =
            demo1.findObjects(ContainerLayout::containerTemplate(CKO_CERTIFICATE, container, 1));
        ASSERT_EQ(ids.size(), 1u);
        const KeyObject& object = *demo1.object(ids[0]);
        const ukeysim::Bytes label = *object.get(CKA_LABEL);
        // The stored label includes a terminating zero byte, so "rsa-cert" is nine bytes long and
        // a comparison with the bare name would fail.
        EXPECT_EQ(std::string(label.begin(), label.end()), std::string(container) + '\0');
        labels.insert(label);
        const ukeysim::Bytes& der = *object.get(CKA_VALUE);
        // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy and not
        // the buffer's own start.
        const unsigned char* cursor = der.data();
        X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
        X509_STORE_CTX* check = X509_STORE_CTX_new();
        // No extra certificates are passed as the last argument, so the chain has to be completed
        // from the CA file.
        X509_STORE_CTX_init(check, roots, cert, nullptr);
        EXPECT_EQ(X509_verify_cert(check), 1)
            << container << ": " << X509_verify_cert_error_string(X509_STORE_CTX_get_error(check));
        // The context refers to the certificate and the root store, so it is freed before them.
        X509_STORE_CTX_free(check);
        X509_free(cert);
    }
    X509_STORE_free(roots);
    EXPECT_EQ(labels.size(), 2u);
}

// Takes one key through creating, plugging, changing, pulling and deleting. The steps build on one
// another, so their order matters.
TEST_F(UkeysimToolTest, KeyLifecycle) {
    ok({"create", "k1", "--serial", "SER0000000000001", "--label", "标签", "--pin", "111111",
        "--so-pin", "officer-1"});
    EXPECT_EQ(temp.store().readKey("k1").verifySoPin("officer-1").status,
              ukeysim::PinResult::Status::Ok);
    // plug prints nothing but the slot number, so a script can use its output directly.
    EXPECT_EQ(ok({"plug", "k1"}), "1\n");
    // Changes many settings in one command. The label and serial given at creation must be
    // replaced, and 2 remaining tries are valid beside the new maximum of 9.
    ok({"set", "k1", "--label", "New", "--tries", "2", "--max-tries", "9", "--flags", "0x80000",
        "--quick-login", "1", "--dual-cert", "1", "--language", "1033", "--serial", "S2"});
    VirtualKey key = temp.store().readKey("k1");
    EXPECT_EQ(key.label, "New");
    EXPECT_EQ(key.serial, "S2");
    EXPECT_EQ(key.maxTries, 9);
    EXPECT_EQ(key.remainingTries, 2);
    EXPECT_EQ(key.tokenFlags, 0x80000u);
    EXPECT_TRUE(key.quickLogin);
    EXPECT_EQ(key.dualCertMode, 1u);
    EXPECT_EQ(key.pinpadLanguage, 1033);
    ok({"set", "k1", "--so-pin", "officer-2"});
    // Read again because the earlier copy still holds the old officer PIN. The old one must now be
    // wrong, not accepted beside the new one.
    key = temp.store().readKey("k1");
    EXPECT_EQ(key.verifySoPin("officer-1").status, ukeysim::PinResult::Status::Wrong);
    EXPECT_EQ(key.verifySoPin("officer-2").status, ukeysim::PinResult::Status::Ok);

    ok({"set", "k1", "--pin-never-set"});
    key = temp.store().readKey("k1");
    EXPECT_TRUE(key.pinNeverSet);
    // The user PIN must be gone altogether, not stored as an empty one.
    EXPECT_FALSE(key.userPin.has_value());

    EXPECT_NE(ok({"slots"}).find("1 k1"), std::string::npos);
    ok({"pull", "k1"});
    // With nothing plugged the output is empty, without a heading or a message.
    EXPECT_EQ(ok({"slots"}), "");
    ok({"delete", "k1"});
    EXPECT_TRUE(temp.store().listKeys().empty());
}

TEST_F(UkeysimToolTest, PinWithoutValueIsReadFromStandardInput) {
    // Verifies through the slot, which is why the key is created with --plug.
    const auto verify = [this](const std::string& pin) {
        return temp.store().verifyPin(temp.store().slotOf("k"), pin).status;
    };
    const ToolRun created =
        ToolRun::run(temp.path(), {"create", "k", "--pin", "--plug"}, "654321\n");
    // --pin was followed by --plug, which must be taken as the next option and not as the PIN.
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(verify("654321"), ukeysim::PinResult::Status::Ok);

    // Followed by another option, --pin still takes no value from the command line.
    const ToolRun set =
        ToolRun::run(temp.path(), {"set", "k", "--pin", "--label", "L"}, "112233\r\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The input line ended in a carriage return and a newline; both must be removed, or the stored
    // PIN would be longer than 112233.
    EXPECT_EQ(verify("112233"), ukeysim::PinResult::Status::Ok);
    EXPECT_EQ(temp.store().readKey("k").label, "L");
    // The help has to mention the process list, where a PIN given on the command line can be seen.
    EXPECT_NE(ok({"set", "--help"}).find("process list"), std::string::npos);
}

TEST_F(UkeysimToolTest, OfficerPinAndPasswordWithoutValueAreReadFromStandardInput) {
    // Several secrets without a value come one line each: the PIN, then the officer PIN.
    const ToolRun created = ToolRun::run(
        temp.path(), {"create", "k", "--so-pin", "--pin", "--plug"}, "654321\nofficer-1\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // Reads the key from the store on each call, so it sees the officer PIN as the last command
    // left it.
    const auto soPinIs = [this](const std::string& pin) {
        VirtualKey key = temp.store().readKey("k");
        return key.verifySoPin(pin).status == ukeysim::PinResult::Status::Ok;
    };
    // --so-pin came first on the command line, yet the second input line is the officer PIN: the
    // order of the lines is fixed and does not follow the options.
    EXPECT_TRUE(soPinIs("officer-1"));
    EXPECT_EQ(temp.store().verifyPin(temp.store().slotOf("k"), "654321").status,
              ukeysim::PinResult::Status::Ok);
    const ToolRun set = ToolRun::run(temp.path(), {"set", "k", "--so-pin"}, "officer-2\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(soPinIs("officer-2"));

    const EvpPkeyPtr key = CertificateMaker::generateRsa(2048);
    const ukeysim::X509Ptr cert =
        CertificateMaker::make({"P", "O", "CN"}, key.get(), nullptr, nullptr, false, 5, 10);
    writeP12(file("id.p12"), cert.get(), key.get(), "p12-secret");
    const ToolRun imported = ToolRun::run(
        temp.path(), {"import", "k", "--container", "c1", "--file", file("id.p12"), "--password"},
        "p12-secret\n");
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(count(temp.store().readKey("k"), CKO_CERTIFICATE, "c1", 1), 1u);
    // The brackets in the help mark the value as optional, which is what makes reading it from
    // standard input possible.
    for (const char* command : {"create", "set"}) {
        const std::string help = ok({command, "--help"});
        EXPECT_NE(help.find("--so-pin [PIN]"), std::string::npos) << command;
    }
    EXPECT_NE(ok({"import", "--help"}).find("--password [TEXT]"), std::string::npos);
}

// sm2 picks the kind of key, SM2 when true and RSA when false; form picks how the certificate and
// key reach the command.
struct ImportCase {
    const char* name;
    bool sm2;
    const char* form;  // "pem" (cert and key in one file), "der+key", "p12"
};

void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.name;
}

class UkeysimImportTest : public UkeysimToolTest,
                          public ::testing::WithParamInterface<ImportCase> {};

// All three file forms must leave the same objects in the store, so the checks after the import do
// not depend on the form.
TEST_P(UkeysimImportTest, ImportsCertificateAndKeyAsOneContainer) {
    const EvpPkeyPtr key =
        GetParam().sm2 ? CertificateMaker::generateSm2() : CertificateMaker::generateRsa(2048);
    const ukeysim::X509Ptr cert =
        CertificateMaker::make({"张", "O", "CN"}, key.get(), nullptr, nullptr, false, 5, 10);
    // Copied into a std::string because comparing two const char pointers with == would compare
    // addresses and not text.
    const std::string form = GetParam().form;
    std::vector<std::string> args = {"import", "k", "--container", "c1", "--key-spec", "2"};
    if (form == "pem") {
        writePem(file("both.pem"), cert.get(), key.get());
        args.insert(args.end(), {"--file", file("both.pem")});
    } else if (form == "der+key") {
        writeDer(file("cert.der"), cert.get());
        writePem(file("key.pem"), nullptr, key.get());
        args.insert(args.end(), {"--file", file("cert.der"), "--key-file", file("key.pem")});
    } else {
        writeP12(file("id.p12"), cert.get(), key.get(), "secret");
        args.insert(args.end(), {"--file", file("id.p12"), "--password", "secret"});
    }
    ok({"create", "k", "--pin", "111111"});
    ok(args);

    const VirtualKey stored = temp.store().readKey("k");
    // The four are the container's data object, the private key, the public key and the
    // certificate.
    EXPECT_EQ(stored.objects.size(), 4u);
    for (const unsigned long objectClass :
         {CKO_DATA, CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE}) {
        EXPECT_EQ(count(stored, objectClass, "c1", objectClass == CKO_DATA ? 2 : 2), 1u)
            << "class " << objectClass;
    }
    // at(0) throws when no private key was found, so the test fails there instead of reading past
    // the end. The reference points into stored, which has to stay alive.
    const KeyObject& priv = *stored.object(
        stored.findObjects(ContainerLayout::containerTemplate(CKO_PRIVATE_KEY, "c1", 2)).at(0));
    // An SM2 key is stored with the general elliptic curve type, not with a type of its own.
    EXPECT_EQ(priv.getULong(CKA_KEY_TYPE), GetParam().sm2 ? CKK_EC : CKK_RSA);
    // Compared with 1 because EVP_PKEY_eq reports a mismatch as 0 but other problems as negative
    // numbers, which would pass as true.
    EXPECT_EQ(EVP_PKEY_eq(ContainerLayout::privateKeyOf(priv).get(), key.get()), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, UkeysimImportTest,
                         ::testing::Values(ImportCase{"RsaPem", false, "pem"},
                                           ImportCase{"RsaDerWithKeyFile", false, "der+key"},
                                           ImportCase{"RsaPkcs12", false, "p12"},
                                           ImportCase{"Sm2Pem", true, "pem"},
                                           ImportCase{"Sm2DerWithKeyFile", true, "der+key"},
                                           ImportCase{"Sm2Pkcs12", true, "p12"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A container may hold a signature of either half: keys without a certificate, or a certificate
// without a key. Container a also gets two pairs, one under each key spec.
TEST_F(UkeysimToolTest, KeyPairWithoutCertificateAndCertificateWithoutKey) {
    ok({"create", "k"});
    // Without --key-spec the pair goes under spec 1, where the count below looks for it; the
    // second pair uses spec 2 and must not replace the first.
    ok({"add-keypair", "k", "--container", "a", "--generate", "sm2"});
    ok({"add-keypair", "k", "--container", "a", "--key-spec", "2", "--generate", "rsa", "--bits",
        "1024"});
    const EvpPkeyPtr key = CertificateMaker::generateRsa(1024);
    const ukeysim::X509Ptr cert =
        CertificateMaker::make({"x", "O", "CN"}, key.get(), nullptr, nullptr, false, 5, 10);
    writeDer(file("c.der"), cert.get());
    ok({"add-cert", "k", "--container", "b", "--file", file("c.der")});

    const VirtualKey stored = temp.store().readKey("k");
    EXPECT_EQ(count(stored, CKO_PRIVATE_KEY, "a", 1), 1u);
    EXPECT_EQ(count(stored, CKO_PRIVATE_KEY, "a", 2), 1u);
    EXPECT_EQ(count(stored, CKO_CERTIFICATE, "a", 1), 0u);
    EXPECT_EQ(count(stored, CKO_CERTIFICATE, "b", 1), 1u);
    EXPECT_EQ(count(stored, CKO_PRIVATE_KEY, "b", 1), 0u);
    // Container a has one marker although it holds two pairs, and container b gets a marker
    // although it holds no key. Each pair counts as a private and a public object.
    EXPECT_EQ(stored.objects.size(), 2u + 4u + 1u);  // two markers, two pairs, one certificate
    const std::string objects = ok({"objects", "k", "--attributes"});
    EXPECT_NE(objects.find("CKO_CERTIFICATE container \"b\""), std::string::npos);
    // The attribute listing must withhold some values and say so, since this key holds private
    // keys.
    EXPECT_NE(objects.find("not shown"), std::string::npos);
}

// An argument that begins with @ names a file in the test's folder. message is only a part of the
// expected error text.
struct BadCall {
    std::vector<std::string> args;
    // In the table, 2 goes with arguments or input that cannot be accepted, and 1 with a key or
    // file that stands in the way of a well-formed call.
    int exitCode;
    const char* message;
};

// Cuts each argument to 40 characters so that a long one does not flood the test output.
void PrintTo(const BadCall& call, std::ostream* out) {
    for (const std::string& arg : call.args) {
        *out << arg.substr(0, 40) << " ";
    }
}

class UkeysimBadInputTest : public UkeysimToolTest, public ::testing::WithParamInterface<BadCall> {
protected:
    // Makes a key without objects and one file for each kind of failure: text that is no
    // certificate, a certificate with another key's private half, and a PKCS#12 file whose
    // password is "right".
    void SetUp() override {
        ok({"create", "k", "--pin", "111111"});
        std::ofstream(file("junk.pem")) << "not a certificate";
        const EvpPkeyPtr key = CertificateMaker::generateRsa(1024);
        const EvpPkeyPtr other = CertificateMaker::generateRsa(1024);
        const ukeysim::X509Ptr cert =
            CertificateMaker::make({"x", "O", "CN"}, key.get(), nullptr, nullptr, false, 5, 10);
        writePem(file("mismatch.pem"), cert.get(), other.get());
        writeP12(file("id.p12"), cert.get(), key.get(), "right");
    }
};

TEST_P(UkeysimBadInputTest, FailsWithAClearMessage) {
    std::vector<std::string> args = GetParam().args;
    // The table is built before the temporary folder exists, so paths are completed here:
    // "@id.p12" becomes the full path of id.p12. Searching back from position 0 can only match at
    // the very start, so an @ further in is left alone.
    for (std::string& arg : args) {
        if (arg.rfind("@", 0) == 0) {
            arg = file(arg.substr(1));
        }
    }
    const ToolRun r = ukeysim(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // The key's PIN may not appear in an error message, whichever command failed.
    EXPECT_EQ(r.err.find("111111"), std::string::npos);
    // A failed import must leave nothing behind, not even the container's marker.
    EXPECT_EQ(temp.store().readKey("k").objects.size(), 0u);
}

// Several cases sit just past a limit: 33 letters for a label of at most 32 bytes, and key spec 3
// where only 1 and 2 exist. The cases that end in --pin, --so-pin or --password fail because the
// fixture supplies no standard input.
INSTANTIATE_TEST_SUITE_P(
    Calls, UkeysimBadInputTest,
    ::testing::Values(
        BadCall{{"frobnicate"}, 2, "unknown command"},
        BadCall{{"plug"}, 2, "expected arguments: NAME"},
        BadCall{{"plug", "nokey"}, 1, "no key named \"nokey\""},
        BadCall{{"pull", "k"}, 1, "is not plugged"}, BadCall{{"create", "k"}, 1, "exists"},
        BadCall{{"create", "a/b"}, 2, "key name must be"},
        BadCall{{"set", "k"}, 2, "nothing to set"},
        BadCall{{"set", "k", "--tries", "7"}, 2, "cannot exceed"},
        BadCall{{"set", "k", "--tries", "x"}, 2, "needs a number"},
        BadCall{{"set", "k", "--label", std::string(33, 'L')}, 2, "longer than 32 bytes"},
        BadCall{{"set", "k", "--pin", "12"}, 2, "PIN must have 6 to 16"},
        BadCall{{"set", "k", "--so-pin", "12"}, 2, "PIN must have 6 to 16"},
        BadCall{{"set", "k", "--pin"}, 2, "needs the PIN on standard input"},
        BadCall{{"set", "k", "--so-pin"}, 2, "needs the officer PIN on standard input"},
        BadCall{{"import", "k", "--container", "c", "--file", "@id.p12", "--password"},
                2,
                "needs the password on standard input"},
        BadCall{{"set", "k", "--bogus", "1"}, 2, "unknown option --bogus"},
        BadCall{{"set", "k", "--label"}, 2, "needs a value"},
        BadCall{{"import", "k", "--file", "@junk.pem"}, 2, "--container is required"},
        BadCall{{"import", "k", "--container", "c", "--file", "@missing.pem"}, 1, "cannot read"},
        BadCall{{"import", "k", "--container", "c", "--file", "@junk.pem"},
                1,
                "holds no certificate or private key"},
        BadCall{
            {"import", "k", "--container", "c", "--file", "@mismatch.pem"}, 1, "does not belong"},
        BadCall{{"import", "k", "--container", "c", "--file", "@id.p12", "--password", "wrong"},
                1,
                "wrong password"},
        BadCall{{"import", "k", "--container", "c", "--key-spec", "3", "--file", "@id.p12"},
                2,
                "--key-spec needs a number from 1 to 2"},
        BadCall{{"add-keypair", "k", "--container", "c"}, 2, "exactly one of"},
        BadCall{{"add-keypair", "k", "--container", "c", "--generate", "dsa"},
                2,
                "--generate takes rsa, sm2, ec-p256 or ec-p384"}));

TEST_F(UkeysimToolTest, EveryCommandHasHelp) {
    const ToolRun top = ukeysim({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const char* command : {"create", "delete", "plug", "pull", "list", "slots", "objects",
                                "import", "add-keypair", "add-cert", "set", "demo"}) {
        // The spaces around the name keep a command from being found inside another word, such as
        // "plug" in "plugged".
        EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
        const ToolRun help = ukeysim({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        // Finding the text at position 0 means the help has to begin with the usage line for this
        // very command.
        EXPECT_EQ(help.out.rfind(std::string("Usage: ukeysim [--store DIR] ") + command, 0), 0u)
            << help.out;
    }
    // Calling the program without a command is an error with the same status as an unknown one,
    // while asking for help is not.
    EXPECT_EQ(ukeysim({}).exitCode, 2);
}

TEST_F(UkeysimToolTest, ListShowsDamagedKeyAndTheOthers) {
    ok({"create", "good"});
    ok({"create", "bad"});
    // Replaces a valid key file with JSON that breaks off in the middle, as an interrupted write
    // might leave it.
    temp.writeFileBytes("bad", "{\"format\": 1, \"name\": ");
    const ToolRun r = ukeysim({"list"});
    // One unreadable key does not make the listing fail: it is reported in its own row and the
    // status stays 0.
    EXPECT_EQ(r.exitCode, 0);
    // The blanks pad the names to a common column width, so a change of that width breaks this
    // text and the next. "slot -" is how a key that is not plugged is shown.
    EXPECT_NE(r.out.find("bad              DAMAGED: key file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("good             slot -"), std::string::npos) << r.out;
}

}  // namespace
