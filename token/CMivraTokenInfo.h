// A key's token information as the model keeps it: the record the token service filled,
// and whether the key holds key pairs that should be cleared.
#pragma once

#include "contract/TokenService.h"
#include "wex/CStringT.h"

class CMivraTokenInfo {
public:
    // A zeroed record.
    CMivraTokenInfo();
    explicit CMivraTokenInfo(const _S_DEV_CONFIG& devConfig);
    virtual ~CMivraTokenInfo() = default;
    CMivraTokenInfo(const CMivraTokenInfo&) = default;
    CMivraTokenInfo& operator=(const CMivraTokenInfo&) = default;

    // The space-padded fields as text, up to the first NUL, without trailing white space.
    WEX::CStringA GetLabel() const;
    WEX::CStringA GetSerialNum() const;
    // The token's model, as a standard token service reports it.
    WEX::CStringA GetModel() const;

    _S_DEV_CONFIG m_devConfig;
    bool m_bNeedClear = false;

private:
    static WEX::CStringA FieldText(const uint8_t* field, size_t size);
};
