// Fills the token information record of a slot from a virtual key.
#pragma once

#include "contract/TokenService.h"
#include "sim/store/VirtualKey.h"

namespace ukeysim::token {

class TokenRecordWriter {
public:
    // Writes every field the key defines; the record size field is the caller's.
    static void fill(const VirtualKey& key, _S_DEV_CONFIG& record);

private:
    static void fillP11Info(const VirtualKey& key, _TOKEN_P11INTO& info);
};

}  // namespace ukeysim::token
