// A PKCS#11 failure thrown inside the module and turned into its CK_RV at the C boundary.
#pragma once

#include "contract/Pkcs11.h"

#include <exception>

namespace ukeysim::p11 {

class P11Error : public std::exception {
public:
    explicit P11Error(CK_RV rv) : m_rv(rv) {}
    CK_RV rv() const noexcept { return m_rv; }
    const char* what() const noexcept override { return "PKCS#11 failure"; }

private:
    CK_RV m_rv;
};

}  // namespace ukeysim::p11
