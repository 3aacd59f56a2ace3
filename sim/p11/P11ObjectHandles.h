// Object handles of the module. A handle names one object of one virtual key for as long as
// the module stays initialised; the object's id inside its key is never reused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

class P11ObjectHandles {
public:
    struct Ref {
        std::string keyName;
        uint64_t objectId = 0;
        auto operator<=>(const Ref&) const = default;
    };

    CK_OBJECT_HANDLE handleOf(const Ref& ref);
    std::optional<Ref> resolve(CK_OBJECT_HANDLE handle) const;
    void clear();

private:
    std::map<CK_OBJECT_HANDLE, Ref> m_refs;
    std::map<Ref, CK_OBJECT_HANDLE> m_handles;
    CK_OBJECT_HANDLE m_nextHandle = 1;
};

}  // namespace ukeysim::p11
