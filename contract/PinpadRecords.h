// Contract with the PIN pad library libQ5Pinpad_ZEDA (opened at run time by path).
// The records cross the library boundary as raw bytes, so their layout is fixed here and
// checked at compile time. Both the tool's loader and the library include this header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)

// Parameter record of Pinpad_Indicator. Unlisted bytes stay 0.
struct _S_PINPAD_PARAM {
    uint32_t dwSize;  // PINPAD_PARAM_SIZE
    uint8_t reserved4[8];
    uint8_t bLayout[5];  // the maker's fixed pad layout values 32, 28, 1, 7, 2
    uint8_t reserved17[3];
    uint32_t dwLayout20;   // fixed 500
    uint32_t dwOperation;  // PINPAD_OP_*
    uint8_t bCaller;       // 0 from the key operations, 1 from the key model
    uint32_t dwLayout29;   // fixed 2
    uint32_t dwSlotID;
    uint16_t wLayout37;     // fixed 0x1408
    uint8_t bPurpose;       // PINPAD_PURPOSE_*: what the PIN is for; 0 says nothing
    uint8_t keyLabel[32];   // the key's label as its token information has it (blank padded)
    uint8_t keySerial[16];  // the key's serial number, likewise; both all 0: not named
    // A token of another maker only (all 0 for the UKey): its model, blank padded. The pad
    // names such a token by it and speaks of no UKey.
    uint8_t keyModel[16];
    uint8_t reserved104[66];
    uint8_t bMustChangePin;  // 1: the key asks for a new PIN (verify only)
    uint8_t bRemainTries;    // remaining user PIN tries; see bTriesMarked
    // 1: the token tells no count, and bRemainTries is 0 (blocked), 1 (last try),
    // PINPAD_TRIES_FEW or PINPAD_TRIES_UNKNOWN.
    uint8_t bTriesMarked;
    // The token's own PIN lengths; both 0: the pad's own rule.
    uint8_t bMinPinLen;
    uint8_t bMaxPinLen;
    uint8_t reserved175[83];
};

// Message box record of Pinpad_ShowDialog (kind PINPAD_DIALOG_MESSAGE).
struct _S_PINPAD_MSG {
    const char* szTitle;  // UTF-8
    const char* szText;   // UTF-8
    uint8_t bFlagA;       // 1: failure look (an operation failed)
    uint8_t bFlagB;       // 1: warning look (a blocked PIN)
    uint8_t reserved18[6];
};

#pragma pack(pop)

enum : uint32_t {
    PINPAD_PARAM_SIZE = 258,
    PINPAD_OP_VERIFY = 0x00100001,
    PINPAD_OP_CHANGE = 0x00100002,
    PINPAD_OP_SET = 0x00100010,
    PINPAD_PARAM_LANGUAGE = 1,  // Pinpad_Param kind: 32-bit language code
    PINPAD_DIALOG_MESSAGE = 8,  // Pinpad_ShowDialog kind: _S_PINPAD_MSG
};

// bRemainTries of a token that tells no count (bTriesMarked 1).
enum : uint8_t {
    PINPAD_TRIES_FEW = 0xFE,
    PINPAD_TRIES_UNKNOWN = 0xFF,
};

// What a PIN is asked for, beyond the operation itself.
enum : uint8_t {
    PINPAD_PURPOSE_NONE = 0,
    PINPAD_PURPOSE_VERIFY = 1,
    PINPAD_PURPOSE_DELETE_CERT = 2,
    PINPAD_PURPOSE_CLEAR_KEY = 3,
};

// Result codes of the PIN pad besides those its callbacks return (TokenService.h).
enum : uint32_t {
    PINPAD_ERR_NO_ENTRY = 0xE011FFFF,       // the loader found no Pinpad_Indicator
    PINPAD_ERR_NOT_SUPPORTED = 0xE011FFFE,  // operation or kind the pad does not offer
    PINPAD_ERR_INVALID_PARAM = 0xE011FFFD,  // null or malformed record or callback
};

// callback is a P11_TOKEN_LoginFn for PINPAD_OP_VERIFY, else a P11_TOKEN_SetPINFn.
uint32_t Pinpad_Indicator(void* reserved1, void* callback, void* reserved2, _S_PINPAD_PARAM* param);
uint32_t Pinpad_Param(const void* value, uint32_t kind);
uint32_t Pinpad_ShowDialog(uint32_t kind, const void* data);
// Present for the maker's signature only; both answer PINPAD_ERR_NOT_SUPPORTED.
uint32_t Pinpad_CreateKeyEx(void* reserved1, void* callback, void* reserved2,
                            _S_PINPAD_PARAM* param);
uint32_t Pinpad_VerifyData(void* reserved1, void* callback, void* reserved2,
                           _S_PINPAD_PARAM* param);
}

// A record with the fixed values and everything else 0.
inline _S_PINPAD_PARAM PinpadParamDefaults() {
    _S_PINPAD_PARAM param = {};
    param.dwSize = PINPAD_PARAM_SIZE;
    param.bLayout[0] = 32;
    param.bLayout[1] = 28;
    param.bLayout[2] = 1;
    param.bLayout[3] = 7;
    param.bLayout[4] = 2;
    param.dwLayout20 = 500;
    param.dwLayout29 = 2;
    param.wLayout37 = 0x1408;
    return param;
}

static_assert(sizeof(_S_PINPAD_PARAM) == 258);
static_assert(offsetof(_S_PINPAD_PARAM, bLayout) == 12);
static_assert(offsetof(_S_PINPAD_PARAM, dwLayout20) == 20);
static_assert(offsetof(_S_PINPAD_PARAM, dwOperation) == 24);
static_assert(offsetof(_S_PINPAD_PARAM, bCaller) == 28);
static_assert(offsetof(_S_PINPAD_PARAM, dwLayout29) == 29);
static_assert(offsetof(_S_PINPAD_PARAM, dwSlotID) == 33);
static_assert(offsetof(_S_PINPAD_PARAM, wLayout37) == 37);
static_assert(offsetof(_S_PINPAD_PARAM, bPurpose) == 39);
static_assert(offsetof(_S_PINPAD_PARAM, keySerial) == 72);
static_assert(offsetof(_S_PINPAD_PARAM, keyModel) == 88);
static_assert(offsetof(_S_PINPAD_PARAM, bMustChangePin) == 170);
static_assert(offsetof(_S_PINPAD_PARAM, bRemainTries) == 171);
static_assert(offsetof(_S_PINPAD_PARAM, bTriesMarked) == 172);
static_assert(offsetof(_S_PINPAD_PARAM, bMaxPinLen) == 174);
static_assert(sizeof(_S_PINPAD_MSG) == 24);
static_assert(offsetof(_S_PINPAD_MSG, szText) == 8);
static_assert(offsetof(_S_PINPAD_MSG, bFlagA) == 16);
static_assert(offsetof(_S_PINPAD_MSG, bFlagB) == 17);
