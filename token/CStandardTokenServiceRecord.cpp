// The record of a token as the module describes it.
#include <algorithm>
#include <cstring>
#include <limits>

#include "token/CStandardTokenService.h"

namespace {

// Counts the module does not report (CK_UNAVAILABLE_INFORMATION, CK_EFFECTIVELY_INFINITE)
// read as 0; others are cut to the record's 32 bits.
uint32_t Count(CK_ULONG value) {
    return value == CK_UNAVAILABLE_INFORMATION || value > std::numeric_limits<uint32_t>::max()
               ? 0
               : static_cast<uint32_t>(value);
}

// A memory size as the record holds it: kMemoryNotReported where the token tells none, and
// a size beyond the record's 32 bits held at the most it can say.
uint32_t Memory(CK_ULONG value) {
    if (value == CK_UNAVAILABLE_INFORMATION) {
        return ITokenService::kMemoryNotReported;
    }
    return static_cast<uint32_t>(std::min<CK_ULONG>(value, ITokenService::kMemoryNotReported - 1));
}

uint8_t Tries(CK_FLAGS flags, CK_FLAGS locked, CK_FLAGS finalTry, CK_FLAGS countLow) {
    if ((flags & locked) != 0) {
        return 0;
    }
    if ((flags & finalTry) != 0) {
        return 1;
    }
    return (flags & countLow) != 0 ? ITokenService::kTriesFew : ITokenService::kTriesUnknown;
}

}  // namespace

void CStandardTokenService::FillRecord(const CK_TOKEN_INFO& info, _S_DEV_CONFIG* record) {
    const uint32_t size = record->dwSize;
    *record = {};
    record->dwSize = size;
    _TOKEN_P11INTO& p11 = record->appInfoRW.p11Info;
    static_assert(sizeof p11.label == sizeof info.label);
    static_assert(sizeof p11.manufacturerID == sizeof info.manufacturerID);
    static_assert(sizeof p11.model == sizeof info.model);
    static_assert(sizeof p11.serialNumber == sizeof info.serialNumber);
    static_assert(sizeof p11.utcTime == sizeof info.utcTime);
    std::memcpy(p11.label, info.label, sizeof p11.label);
    std::memcpy(p11.manufacturerID, info.manufacturerID, sizeof p11.manufacturerID);
    std::memcpy(p11.model, info.model, sizeof p11.model);
    std::memcpy(p11.serialNumber, info.serialNumber, sizeof p11.serialNumber);
    std::memcpy(p11.utcTime, info.utcTime, sizeof p11.utcTime);
    p11.flags = static_cast<uint32_t>(info.flags);
    p11.maxSessionCount = Count(info.ulMaxSessionCount);
    p11.sessionCount = Count(info.ulSessionCount);
    p11.maxRwSessionCount = Count(info.ulMaxRwSessionCount);
    p11.rwSessionCount = Count(info.ulRwSessionCount);
    p11.maxPinLen = Count(info.ulMaxPinLen);
    p11.minPinLen = Count(info.ulMinPinLen);
    p11.totalPublicMemory = Memory(info.ulTotalPublicMemory);
    p11.freePublicMemory = Memory(info.ulFreePublicMemory);
    p11.totalPrivateMemory = Memory(info.ulTotalPrivateMemory);
    p11.freePrivateMemory = Memory(info.ulFreePrivateMemory);
    p11.hardwareVersion = {info.hardwareVersion.major, info.hardwareVersion.minor};
    p11.firmwareVersion = {info.firmwareVersion.major, info.firmwareVersion.minor};
    record->userPinAttr.bNeverSet = (info.flags & CKF_USER_PIN_INITIALIZED) == 0 ? 1 : 0;
    record->userPinAttr.bRemainTries =
        Tries(info.flags, CKF_USER_PIN_LOCKED, CKF_USER_PIN_FINAL_TRY, CKF_USER_PIN_COUNT_LOW);
    record->soPinAttr.bRemainTries =
        Tries(info.flags, CKF_SO_PIN_LOCKED, CKF_SO_PIN_FINAL_TRY, CKF_SO_PIN_COUNT_LOW);
}
