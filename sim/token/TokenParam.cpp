#include "sim/token/TokenParam.h"

#include <cstring>
#include <string>

#include "sim/store/StoreError.h"
#include "sim/token/TokenCodes.h"
#include "sim/token/TokenRecordWriter.h"

namespace ukeysim::token {

namespace {

// The announcement names vendor bytes of containers; a key holds far fewer.
constexpr uint32_t kMaxDualDeletionBytes = 256;

}  // namespace

uint32_t TokenParam::apply(uint32_t slotId, uint32_t paramId, void* data) {
    if (data == nullptr) {
        return kErrInvalidArgument;
    }
    try {
        switch (paramId) {
            case TOKEN_PARAM_LABEL:
                return writeLabel(slotId, static_cast<const char*>(data));
            case TOKEN_PARAM_PINATTR:
                return readPinAttributes(slotId, static_cast<uint8_t*>(data));
            case TOKEN_PARAM_QUICKLOGIN:
                return writeQuickLogin(slotId, *static_cast<const uint8_t*>(data));
            case TOKEN_PARAM_MULTICERT_DELETE:
                return announceDualDeletion(slotId, static_cast<const _S_TOKEN_PARAM_DATA*>(data));
            case TOKEN_PARAM_MULTICERT_MODE:
                return readDualCertMode(slotId, static_cast<uint32_t*>(data));
            default:
                return kErrUnknownParam;
        }
    } catch (const StoreError& error) {
        return error.kind() == StoreError::Kind::NotFound   ? TOKEN_ERR_REMOVED
               : error.kind() == StoreError::Kind::BadInput ? kErrInvalidArgument
                                                            : TOKEN_ERR_DEVICE;
    }
}

uint32_t TokenParam::writeLabel(uint32_t slotId, const char* text) {
    // Never read past what a valid label can hold, terminated or not.
    const size_t length = strnlen(text, VirtualKey::kMaxLabelBytes + 1);
    if (length > VirtualKey::kMaxLabelBytes) {
        return kErrInvalidArgument;
    }
    const std::string label(text, length);
    // The store refuses text that is not UTF-8 and leaves the key as it was.
    m_store.modifySlot(slotId, [&label](VirtualKey& key) { key.label = label; });
    return kOk;
}

uint32_t TokenParam::readPinAttributes(uint32_t slotId, uint8_t* out) {
    // The same PIN attributes as the token information record.
    _S_DEV_CONFIG record{};
    TokenRecordWriter::fill(m_store.readSlot(slotId), record);
    std::memcpy(out, &record.userPinAttr, sizeof record.userPinAttr);
    std::memcpy(out + sizeof record.userPinAttr, &record.soPinAttr, sizeof record.soPinAttr);
    return kOk;
}

uint32_t TokenParam::writeQuickLogin(uint32_t slotId, uint8_t value) {
    if (value > 1) {
        return kErrInvalidArgument;
    }
    m_store.modifySlot(slotId, [value](VirtualKey& key) { key.quickLogin = value == 1; });
    return kOk;
}

uint32_t TokenParam::announceDualDeletion(uint32_t slotId, const _S_TOKEN_PARAM_DATA* data) {
    if (data->dwLen > kMaxDualDeletionBytes || (data->dwLen > 0 && data->pbData == nullptr)) {
        return kErrInvalidArgument;
    }
    // The key only needs to be there; the deletion itself comes through PKCS#11.
    m_store.readSlot(slotId);
    return kOk;
}

uint32_t TokenParam::readDualCertMode(uint32_t slotId, uint32_t* out) {
    const uint32_t mode = m_store.readSlot(slotId).dualCertMode;
    std::memcpy(out, &mode, sizeof mode);
    return kOk;
}

}  // namespace ukeysim::token
