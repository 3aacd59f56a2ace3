#include "token/CMivraTokenInfo.h"

#include <cstring>

CMivraTokenInfo::CMivraTokenInfo() : m_devConfig{} {}

CMivraTokenInfo::CMivraTokenInfo(const _S_DEV_CONFIG& devConfig) : m_devConfig(devConfig) {}

WEX::CStringA CMivraTokenInfo::GetLabel() const {
    const auto& field = m_devConfig.appInfoRW.p11Info.label;
    return FieldText(field, sizeof(field));
}

WEX::CStringA CMivraTokenInfo::GetSerialNum() const {
    const auto& field = m_devConfig.appInfoRW.p11Info.serialNumber;
    return FieldText(field, sizeof(field));
}

WEX::CStringA CMivraTokenInfo::GetModel() const {
    const auto& field = m_devConfig.appInfoRW.p11Info.model;
    return FieldText(field, sizeof(field));
}

WEX::CStringA CMivraTokenInfo::FieldText(const uint8_t* field, size_t size) {
    // The key need not terminate a full field.
    const char* text = reinterpret_cast<const char*>(field);
    // The length is bounded by the field's size: "AB", two spaces and a NUL give four characters
    // here, and TrimRight leaves "AB".
    WEX::CStringA str(text, static_cast<int32_t>(strnlen(text, size)));
    str.TrimRight();
    return str;
}
