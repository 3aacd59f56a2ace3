// Small helpers shared by the certificate tests.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OpenSslPtr.h"
#include "cert/iOSCertificationUtils.h"

// Big-endian UTF-16 bytes, as a BMPString stores them.
inline std::string bmp(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

inline X509Ptr decode(const std::vector<unsigned char>& der) {
    const unsigned char* pos = der.data();
    return X509Ptr(d2i_X509(nullptr, &pos, static_cast<long>(der.size())));
}

// The distinguished name text, or nullopt when getCertDN refuses it.
inline std::optional<QString> certDN(const X509* cert) {
    QString dn;
    if (iOSCertificationUtils::getCertDN(&dn, cert) != 0) {
        return std::nullopt;
    }
    return dn;
}
