// A module that cannot use the system's locks (it answers CKR_CANT_LOCK) is initialised
// without them, a promise that no two threads call it at once; this layer keeps that
// promise for a tool whose threads all call it: every call goes through one lock. A wait for
// slot events would hold that lock without end, so only its non-blocking form passes; the
// blocking one is answered CKR_FUNCTION_NOT_SUPPORTED and the caller polls.
#pragma once

#include "contract/Pkcs11.h"

class CP11SerialModule {
public:
    // The serialising list over module; one module per process is served.
    static CK_FUNCTION_LIST_PTR Wrap(CK_FUNCTION_LIST_PTR module);
};
