#include "host/PcscService.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kClientLibrary = "libpcsclite.so.1";
constexpr const char* kDefaultSocket = "/run/pcscd/pcscd.comm";

}  // namespace

bool PcscService::UsedHere() {
    void* library = dlopen(kClientLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return false;
    }
    dlclose(library);
    return true;
}

bool PcscService::Reachable() {
    const std::string path = SocketPath();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    const bool answered =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return answered;
}

std::string PcscService::SocketPath() {
    const char* chosen = std::getenv("PCSCLITE_CSOCK_NAME");
    return chosen != nullptr && *chosen != '\0' ? chosen : kDefaultSocket;
}
