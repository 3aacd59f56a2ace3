// Contract with the token service library libQ5Token_ZEDA (linked at load time).
// The records are exchanged as raw bytes with the library, so their layout is fixed here
// and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)

// Token information record of one slot, as P11_TOKEN_GetTokenInfo fills it.
struct _TOKEN_PINATTR {
    uint8_t bNeverSet;  // 1 when the PIN was never set
    uint8_t bReserved1;
    uint8_t bRemainTries;  // 0 when blocked
    uint8_t bReserved3;
};

struct _VERSION {
    uint8_t major;
    uint8_t minor;
};

// PKCS#11 token information with 32-bit integers.
struct _TOKEN_P11INTO {
    uint8_t label[32];  // space padded
    uint8_t manufacturerID[32];
    uint8_t model[16];
    uint8_t serialNumber[16];  // space padded
    uint32_t flags;
    uint32_t maxSessionCount;
    uint32_t sessionCount;
    uint32_t maxRwSessionCount;
    uint32_t rwSessionCount;
    uint32_t maxPinLen;
    uint32_t minPinLen;
    uint32_t totalPublicMemory;
    uint32_t freePublicMemory;
    uint32_t totalPrivateMemory;
    uint32_t freePrivateMemory;
    _VERSION hardwareVersion;
    _VERSION firmwareVersion;
    uint8_t utcTime[16];
};

struct _Config {
    uint32_t bit0 : 1;
    uint32_t bits1 : 3;
    uint32_t bits4 : 4;
    uint32_t bQuickLogin : 1;
    uint32_t reserved : 23;
};

struct _TOKEN_APPINFO_RW {
    uint16_t wReserved[2];
    _TOKEN_P11INTO p11Info;
    uint32_t dwReserved328;
    _Config config;
    uint32_t dwReserved336;
    uint16_t wPinpadLang;
    uint16_t wReserved342;
    uint32_t dwReserved344;
    uint8_t rest[40];
};

struct _S_DEV_CONFIG {
    uint32_t dwSize;
    uint8_t cosInfo[128];
    uint8_t appInfoR[32];
    union {
        _TOKEN_APPINFO_RW appInfoRW;
        uint8_t raw[224];
    };
    _TOKEN_PINATTR userPinAttr;
    _TOKEN_PINATTR soPinAttr;
};

// Event record of P11_TOKEN_WaitEvent / P11_TOKEN_AppendEvent.
struct _S_EVENT_INFO {
    uint32_t dwEventType;
    uint8_t reserved4[8];
    uint32_t dwSlotID;
    uint8_t opaque[316];
};

// Data of parameter 20 (dual-certificate deletion announcement).
struct _S_TOKEN_PARAM_DATA {
    uint32_t dwLen;
    const uint8_t* pbData;
};

#pragma pack(pop)

enum : uint32_t {
    SLOT_DEVICEARRIVAL = 1,
    SLOT_DEVICEREMOVE = 2,
    SLOT_EVENT_5 = 5,
    DATA_EVENT_101 = 101,
    DATA_ADDCERT = 102,
};

enum : uint32_t {
    TOKEN_PARAM_LABEL = 1,
    TOKEN_PARAM_PINATTR = 5,
    TOKEN_PARAM_QUICKLOGIN = 8,
    TOKEN_PARAM_MULTICERT_DELETE = 20,
    TOKEN_PARAM_MULTICERT_MODE = 100303,
};

// Result codes that the PIN entry callbacks return.
enum : uint32_t {
    TOKEN_ERR_PIN_WRONG_BASE = 0xE0E063C0,  // + remaining tries (0 to 15)
    TOKEN_ERR_PIN_BLOCKED = 0xE0E06983,
    TOKEN_ERR_PIN_LOCKED = 0xE0110010,
    TOKEN_ERR_DEVICE = 0xE011000F,
    // The library lacks the file permissions to reach its key store.
    TOKEN_ERR_ACCESS_DENIED = 0xE0110012,
    TOKEN_ERR_REMOVED = 0x8010002E,
    TOKEN_ERR_CANCELLED = 0xFFFFFF9C,
};

uint32_t P11_TOKEN_ContextInit(void);
uint32_t P11_TOKEN_GetSlotList(uint32_t mode, uint64_t* slots, uint64_t* count);
uint32_t P11_TOKEN_GetTokenInfo(uint32_t slotId, uint32_t reserved, _S_DEV_CONFIG* info);
uint32_t P11_TOKEN_WaitEvent(uint32_t reserved1, uint32_t reserved2, _S_EVENT_INFO* event);
uint32_t P11_TOKEN_AppendEvent(const _S_EVENT_INFO* event);
uint32_t P11_TOKEN_CleanCache(uint32_t slotId, uint32_t what);
uint32_t P11_TOKEN_ManTokenParam(uint32_t slotId, uint32_t paramId, void* data);
uint32_t P11_TOKEN_Login(uint32_t slotId, const uint8_t* pin, uint32_t pinLen);
// oldPin is empty (length 0) when the key has no PIN yet.
uint32_t P11_TOKEN_SetPIN(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                          const uint8_t* newPin, uint32_t newLen);

// The PIN pad library calls back through these with the typed PIN.
typedef uint32_t (*P11_TOKEN_LoginFn)(uint32_t slotId, const uint8_t* pin, uint32_t pinLen);
typedef uint32_t (*P11_TOKEN_SetPINFn)(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                                       const uint8_t* newPin, uint32_t newLen);
}

static_assert(sizeof(_S_DEV_CONFIG) == 396);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW) == 164);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.label) == 168);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.manufacturerID) == 200);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.model) == 232);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.serialNumber) == 248);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.flags) == 264);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.totalPublicMemory) == 292);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.totalPrivateMemory) == 300);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.hardwareVersion) == 308);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.p11Info.utcTime) == 312);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.config) == 332);
static_assert(offsetof(_S_DEV_CONFIG, appInfoRW.wPinpadLang) == 340);
static_assert(offsetof(_S_DEV_CONFIG, userPinAttr) == 388);
static_assert(offsetof(_S_DEV_CONFIG, userPinAttr.bRemainTries) == 390);
static_assert(offsetof(_S_DEV_CONFIG, soPinAttr) == 392);
static_assert(sizeof(_Config) == 4);
static_assert(sizeof(_S_EVENT_INFO) == 332);
static_assert(offsetof(_S_EVENT_INFO, dwSlotID) == 12);
static_assert(sizeof(_S_TOKEN_PARAM_DATA) == 12);
