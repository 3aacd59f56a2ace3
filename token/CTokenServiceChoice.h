// Which token service the tool starts with: the key maker's library (the default), the
// PKCS#11 module in a given file, or p11-kit's proxy module, which loads every module
// registered on the system.
#pragma once

#include <memory>
#include <string>

#include "token/ITokenService.h"

class CTokenServiceChoice {
public:
    // The words a choice may be besides a module file.
    static constexpr const char* kMaker = "maker";
    static constexpr const char* kProxy = "p11-kit-proxy";

    // An empty choice or kMaker: the maker's library.
    static std::unique_ptr<ITokenService> Make(const std::string& choice);
    static std::string ProxyModulePath();
};
