#include "tests/p11wrap/HostileModes.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "token/P11Forwarding.h"

namespace {

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Named(const char* list, const char* name) {
    std::istringstream names(list);
    for (std::string item; std::getline(names, item, ',');) {
        if (item == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

void HostileModes::ApplyNullEntries(CK_FUNCTION_LIST& list) {
    const char* names = Setting("UKEY_P11WRAP_NULL");
    if (names == nullptr) {
        return;
    }
#define UKEY_P11_EMPTY(name)   \
    if (Named(names, #name)) { \
        list.name = nullptr;   \
    }
    UKEY_P11_FUNCTIONS(UKEY_P11_EMPTY)
#undef UKEY_P11_EMPTY
}

std::optional<CK_RV> HostileModes::Initialize() {
    const char* mode = Setting("UKEY_P11WRAP_INIT");
    if (mode == nullptr) {
        return std::nullopt;
    }
    if (std::strcmp(mode, "hang") == 0) {
        for (;;) {
            pause();
        }
    }
    return std::strtoul(mode, nullptr, 0);
}

std::optional<CK_RV> HostileModes::GetSlotList(CK_SLOT_ID_PTR slots, CK_ULONG_PTR count) {
    const char* reported = Setting("UKEY_P11WRAP_SLOTS");
    if (reported == nullptr || count == nullptr) {
        return std::nullopt;
    }
    const CK_ULONG many = std::strtoul(reported, nullptr, 0);
    if (slots != nullptr && *count < many) {
        *count = many;
        return CKR_BUFFER_TOO_SMALL;
    }
    for (CK_ULONG slot = 0; slots != nullptr && slot < many; ++slot) {
        slots[slot] = slot;
    }
    *count = many;
    return CKR_OK;
}

std::optional<CK_RV> HostileModes::DestroyObject() {
    const char* keep = Setting("UKEY_P11WRAP_KEEP");
    return keep != nullptr && std::strcmp(keep, "1") == 0 ? std::optional<CK_RV>(CKR_OK)
                                                          : std::nullopt;
}
