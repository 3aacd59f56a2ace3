// A decoded certificate that frees itself.
#pragma once

#include <openssl/x509.h>

#include <memory>

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

using X509Ptr = std::unique_ptr<X509, X509Deleter>;
