#include "host/PcscService.h"

#include <PCSC/winscard.h>
#include <dlfcn.h>

namespace {

constexpr const char* kClientLibrary = "libpcsclite.so.1";

// The client library a module loaded, for as long as the object lives.
class LoadedClient {
public:
    LoadedClient() : m_library(dlopen(kClientLibrary, RTLD_LAZY | RTLD_NOLOAD)) {}
    LoadedClient(const LoadedClient&) = delete;
    LoadedClient& operator=(const LoadedClient&) = delete;
    ~LoadedClient() {
        if (m_library != nullptr) {
            dlclose(m_library);
        }
    }
    bool loaded() const { return m_library != nullptr; }
    template <typename Function>
    Function* entry(const char* name) const {
        return m_library != nullptr ? reinterpret_cast<Function*>(dlsym(m_library, name)) : nullptr;
    }

private:
    void* m_library;
};

}  // namespace

bool PcscService::UsedHere() {
    return LoadedClient().loaded();
}

PcscService::Readers PcscService::Connected() {
    const LoadedClient client;
    auto* establish = client.entry<decltype(SCardEstablishContext)>("SCardEstablishContext");
    auto* list = client.entry<decltype(SCardListReaders)>("SCardListReaders");
    auto* release = client.entry<decltype(SCardReleaseContext)>("SCardReleaseContext");
    SCARDCONTEXT context = 0;
    if (establish == nullptr || list == nullptr || release == nullptr ||
        establish(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return Readers::NoService;
    }
    // Only the length of the names: an empty list is its terminating NUL alone.
    DWORD length = 0;
    const LONG rv = list(context, nullptr, nullptr, &length);
    (void)release(context);
    if (rv == SCARD_E_NO_SERVICE) {
        return Readers::NoService;
    }
    return rv == SCARD_S_SUCCESS && length > 1 ? Readers::Some : Readers::None;
}
