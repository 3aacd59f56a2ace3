// "ukeysim demo": a ready store with two plugged keys for trying the tool.
#pragma once

#include <string>
#include <vector>

#include "sim/cli/Command.h"
#include "sim/cli/OpenSslPtr.h"

namespace ukeysim {

class DemoCommand {
public:
    static constexpr const char* kFirstKey = "demo1";
    static constexpr const char* kSecondKey = "demo2";
    static constexpr const char* kFirstPin = "123456";
    static constexpr const char* kFirstSoPin = "12345678";

    static Command command();

private:
    static void run(KeyStore& store, const CommandLine& args, std::ostream& out);
    // Adds the roots that issued its certificates to roots.
    static VirtualKey firstKey(std::vector<X509Ptr>& roots);
    static VirtualKey secondKey();
    // Issues a user certificate under a fresh root of the same algorithm, added to roots.
    static X509Ptr issue(const std::string& commonName, EVP_PKEY* key, bool sm2,
                         std::vector<X509Ptr>& roots);
    static std::string pemOf(const std::vector<X509Ptr>& certs);
};

}  // namespace ukeysim
