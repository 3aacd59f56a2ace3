#include "sim/token/TokenRecordWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "sim/store/TokenFlags.h"

namespace ukeysim::token {

namespace {

// PKCS#11 text fields are blank padded and carry no terminator.
template <size_t N>
void putPadded(uint8_t (&field)[N], std::string_view text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

void putUtcTime(uint8_t (&field)[16]) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[17] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S00", &utc);
    std::memcpy(field, text, sizeof field);
}

}  // namespace

void TokenRecordWriter::fill(const VirtualKey& key, _S_DEV_CONFIG& record) {
    fillP11Info(key, record.appInfoRW.p11Info);
    record.appInfoRW.config.bQuickLogin = key.quickLogin ? 1 : 0;
    record.appInfoRW.wPinpadLang = key.pinpadLanguage;
    record.userPinAttr.bNeverSet = (key.pinNeverSet || !key.userPin) ? 1 : 0;
    record.userPinAttr.bRemainTries = key.remainingTries;
    // A key without an officer reports its officer PIN as never set.
    record.soPinAttr.bNeverSet = key.soPin ? 0 : 1;
    record.soPinAttr.bRemainTries = key.soPin ? key.soRemainingTries : 0;
}

void TokenRecordWriter::fillP11Info(const VirtualKey& key, _TOKEN_P11INTO& info) {
    putPadded(info.label, key.label);
    putPadded(info.manufacturerID, key.manufacturer);
    putPadded(info.model, key.model);
    putPadded(info.serialNumber, key.serial);
    info.flags = TokenFlags::of(key);
    info.maxPinLen = key.maxPinLength;
    info.minPinLen = key.minPinLength;
    info.totalPublicMemory = key.totalPublicMemory;
    info.freePublicMemory = key.freePublicMemory;
    info.totalPrivateMemory = key.totalPrivateMemory;
    info.freePrivateMemory = key.freePrivateMemory;
    info.hardwareVersion = {1, 0};
    info.firmwareVersion = {1, 0};
    putUtcTime(info.utcTime);
}

}  // namespace ukeysim::token
