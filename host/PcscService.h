// The PC/SC service (pcscd) as its client library finds it: whether a module loaded into
// this process reads its cards through it, and whether the service answers at its socket.
#pragma once

#include <string>

class PcscService {
public:
    PcscService() = delete;

    // The PC/SC client library is loaded: a module of this process reads cards through it.
    static bool UsedHere();
    // Something listens at the service's socket (with socket activation, the service then
    // starts).
    static bool Reachable();
    // PCSCLITE_CSOCK_NAME where set, as the client library takes it, else the service's own.
    static std::string SocketPath();
};
