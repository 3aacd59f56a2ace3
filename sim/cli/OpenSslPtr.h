// Owning pointers for the OpenSSL objects the tool handles.
#pragma once

#include <openssl/x509.h>

#include <memory>

#include "sim/store/ContainerLayout.h"

namespace ukeysim {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

}  // namespace ukeysim
