// Why a standard module lists no key, as the "No token found" line says it: the PC/SC
// service is not running, no card reader is connected, the reader holds no card, the module
// has no slot, or its tokens are not initialised.
#pragma once

#include "token/ITokenService.h"

class NoTokenReason {
public:
    NoTokenReason() = delete;

    struct Text {
        const char* key;
        bool namesModule;  // the text takes the module's path as %1
    };
    // From the service's last empty slot list; the PC/SC service is asked only where a
    // module of this process uses it.
    static Text Of(const ITokenService& service);
};
