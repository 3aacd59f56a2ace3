// The exported token service entry points. Each one catches everything: no exception may
// cross into the caller, which is C.
#include <algorithm>
#include <exception>
#include <string_view>

#include "contract/TokenService.h"
#include "sim/store/KeyStore.h"
#include "sim/store/StoreError.h"
#include "sim/token/TokenCodes.h"
#include "sim/token/TokenEventStream.h"
#include "sim/token/TokenParam.h"
#include "sim/token/TokenPinGate.h"
#include "sim/token/TokenRecordWriter.h"

using namespace ukeysim;
using namespace ukeysim::token;

namespace {

template <typename Body>
uint32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const StoreError& error) {
        switch (error.kind()) {
            case StoreError::Kind::NotFound:
                return TOKEN_ERR_REMOVED;
            case StoreError::Kind::Denied:
                return TOKEN_ERR_ACCESS_DENIED;
            default:
                return TOKEN_ERR_DEVICE;
        }
    } catch (...) {
        return kErrInternal;
    }
}

// Each call opens the store again; leftovers of killed writers are looked for at the start.
constexpr KeyStore::Leftovers kPerCall = KeyStore::Leftovers::Keep;

// Views the caller's buffer without copying it, so the result may be used only while the call
// lasts. A null pointer is fine with length 0 and gives an empty view; the entry points refuse
// null with any other length before they come here.
std::string_view bytes(const uint8_t* data, uint32_t length) {
    return {reinterpret_cast<const char*>(data), length};
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t P11_TOKEN_ContextInit(void) {
    return guarded([]() -> uint32_t {
        // The one open that looks for leftovers of killed writers; the calls below do not.
        KeyStore::openDefault();
        return TokenEventStream::instance().watch(KeyStore::defaultPath()) ? kOk : TOKEN_ERR_DEVICE;
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_GetSlotList(uint32_t /*mode*/,
                                                                      uint64_t* slots,
                                                                      uint64_t* count) {
    if (count == nullptr || (slots == nullptr && *count > 0)) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        const auto plugged = KeyStore::openDefault(kPerCall).pluggedSlots();
        // Only as many as the caller has room for; the lowest slot ids come first.
        const size_t reported = std::min<uint64_t>(plugged.size(), *count);
        for (size_t i = 0; i < reported; ++i) {
            slots[i] = plugged[i].slotId;
        }
        *count = reported;
        return kOk;
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_GetTokenInfo(uint32_t slotId,
                                                                       uint32_t /*reserved*/,
                                                                       _S_DEV_CONFIG* info) {
    if (info == nullptr) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        TokenRecordWriter::fill(KeyStore::openDefault(kPerCall).readSlot(slotId), *info);
        return kOk;
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_WaitEvent(uint32_t, uint32_t,
                                                                    _S_EVENT_INFO* event) {
    if (event == nullptr) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        TokenEventStream& stream = TokenEventStream::instance();
        // The watch is requested here as well, so a caller that never went through
        // P11_TOKEN_ContextInit can still wait for events.
        if (!stream.watch(KeyStore::defaultPath())) {
            return TOKEN_ERR_DEVICE;
        }
        return stream.wait(*event) ? kOk : TOKEN_ERR_DEVICE;
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_AppendEvent(const _S_EVENT_INFO* event) {
    if (event == nullptr) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        // The event goes into the same stream instance that P11_TOKEN_WaitEvent waits on.
        TokenEventStream::instance().append(*event);
        return kOk;
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_CleanCache(uint32_t /*slotId*/,
                                                                     uint32_t /*what*/) {
    // Every read goes to the store, so there is nothing to forget.
    return kOk;
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_ManTokenParam(uint32_t slotId,
                                                                        uint32_t paramId,
                                                                        void* data) {
    return guarded([&]() -> uint32_t {
        KeyStore store = KeyStore::openDefault(kPerCall);
        return TokenParam(store).apply(slotId, paramId, data);
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_Login(uint32_t slotId, const uint8_t* pin,
                                                                uint32_t pinLen) {
    if (pin == nullptr && pinLen > 0) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        KeyStore store = KeyStore::openDefault(kPerCall);
        return TokenPinGate(store).login(slotId, bytes(pin, pinLen));
    });
}

__attribute__((visibility("default"))) uint32_t P11_TOKEN_SetPIN(uint32_t slotId,
                                                                 const uint8_t* oldPin,
                                                                 uint32_t oldLen,
                                                                 const uint8_t* newPin,
                                                                 uint32_t newLen) {
    if ((oldPin == nullptr && oldLen > 0) || (newPin == nullptr && newLen > 0)) {
        return kErrInvalidArgument;
    }
    return guarded([&]() -> uint32_t {
        KeyStore store = KeyStore::openDefault(kPerCall);
        return TokenPinGate(store).setPin(slotId, bytes(oldPin, oldLen), bytes(newPin, newLen));
    });
}

}  // extern "C"
