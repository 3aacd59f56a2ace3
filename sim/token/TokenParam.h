// Reads and writes the key parameters of P11_TOKEN_ManTokenParam.
#pragma once

#include <cstdint>

#include "contract/TokenService.h"
#include "sim/store/KeyStore.h"

namespace ukeysim::token {

class TokenParam {
public:
    explicit TokenParam(KeyStore& store) : m_store(store) {}

    uint32_t apply(uint32_t slotId, uint32_t paramId, void* data);

private:
    uint32_t writeLabel(uint32_t slotId, const char* text);
    uint32_t readPinAttributes(uint32_t slotId, uint8_t* out);
    uint32_t writeQuickLogin(uint32_t slotId, uint8_t value);
    uint32_t announceDualDeletion(uint32_t slotId, const _S_TOKEN_PARAM_DATA* data);
    uint32_t readDualCertMode(uint32_t slotId, uint32_t* out);

    KeyStore& m_store;
};

}  // namespace ukeysim::token
