// The C boundary of the module: runs one entry point under the module lock and turns every
// exception into a CK_RV, so nothing escapes into the C caller.
#pragma once

#include "contract/Pkcs11.h"

#include <functional>

namespace ukeysim::p11 {

class P11Guard {
public:
    // Needs an initialised module.
    static CK_RV run(const std::function<CK_RV()>& body) noexcept;
    // Also before initialisation (C_Initialize, C_GetFunctionList).
    static CK_RV runUninitialised(const std::function<CK_RV()>& body) noexcept;
};

}  // namespace ukeysim::p11
