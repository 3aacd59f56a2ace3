/*
 * Turns one shared byte cursor into the answers of a PKCS#11 function table, so the order of a
 * caller's calls decides which input byte becomes which answer. HostileModule_Feed sets the
 * cursor, C_GetFunctionList hands out the one static table, and the table's entries draw counts,
 * handles, contents and results from it. Outputs are written before the result is drawn, so a call
 * that reports an error may still have changed the caller's memory. The cursor is global and has
 * no lock, so feeding and calling must not overlap between threads.
 */
#include "fuzz/standard_module/HostileModule.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "contract/Pkcs11.h"
#include "token/P11Forwarding.h"

namespace {

// Borrowed, not copied: the fed bytes must stay valid until the next feed replaces the pointer.
const uint8_t* g_data = nullptr;
size_t g_size = 0;
size_t g_offset = 0;

uint8_t Byte() {
    return g_offset < g_size ? g_data[g_offset++] : 0;
}

void Fill(void* area, size_t length) {
    auto* bytes = static_cast<uint8_t*>(area);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = Byte();
    }
}

// A count or length as hostile modules give them: small, one past the room, or absurd.
CK_ULONG Amount(CK_ULONG room) {
    // Cases 5 to 7 read a second byte: with room 10, byte 1 gives 11, while bytes 13 and 6 give 6.
    switch (Byte() % 8) {
        case 0:
            return 0;
        case 1:
            return room + 1;
        case 2:
            return 0xFFFFFFFFul;
        case 3:
            return CK_UNAVAILABLE_INFORMATION;
        case 4:
            return 0x80000000ul;
        default:
            return Byte() % 8;
    }
}

CK_RV Result() {
    constexpr CK_RV kResults[] = {CKR_OK,
                                  CKR_OK,
                                  CKR_OK,
                                  CKR_BUFFER_TOO_SMALL,
                                  CKR_GENERAL_ERROR,
                                  CKR_ATTRIBUTE_TYPE_INVALID,
                                  CKR_DEVICE_REMOVED,
                                  CKR_SESSION_HANDLE_INVALID};
    return kResults[Byte() % std::size(kResults)];
}

CK_RV GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR slots, CK_ULONG_PTR count) {
    const CK_ULONG room = slots != nullptr ? *count : 0;
    const CK_ULONG reported = Amount(room);
    // The reported count may exceed the room, so the smaller of the two bounds the writes. With
    // null slots, *count is not read.
    for (CK_ULONG i = 0; slots != nullptr && i < std::min(room, reported); ++i) {
        slots[i] = Byte() % 4;
    }
    *count = reported;
    return Result();
}

CK_RV GetTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) {
    // Labels without padding or terminator, flags and counts of any value.
    Fill(info, sizeof *info);
    return Result();
}

CK_RV OpenSession(CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session) {
    *session = 1 + Byte();
    return Result();
}

CK_RV FindObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR found, CK_ULONG room,
                  CK_ULONG_PTR count) {
    const CK_ULONG reported = Amount(room);
    for (CK_ULONG i = 0; i < std::min(room, reported); ++i) {
        found[i] = 1 + Byte() % 16;
    }
    *count = reported;
    return Result();
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR attributes,
                        CK_ULONG count) {
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_ATTRIBUTE& attribute = attributes[i];
        // A null pValue is a length query: nothing is filled, yet ulValueLen is still answered.
        const CK_ULONG room = attribute.pValue != nullptr ? attribute.ulValueLen : 0;
        const CK_ULONG length = Byte() % 2 == 0 ? Byte() % 64 : Amount(room);
        if (attribute.pValue != nullptr) {
            Fill(attribute.pValue, std::min(room, length));
        }
        attribute.ulValueLen = length;
    }
    return Result();
}

CK_FUNCTION_LIST MakeList() {
    CK_FUNCTION_LIST list = {};
    list.version = {2, 40};
// Must be expanded before the assignments below, which replace some of these defaults. An even
// byte gives CKR_OK at once; an odd one draws a second byte for the result.
#define UKEY_HOSTILE_DEFAULT(name) \
    list.name = [](auto...) -> CK_RV { return Byte() % 2 == 0 ? CKR_OK : Result(); };
    UKEY_P11_FUNCTIONS(UKEY_HOSTILE_DEFAULT)
#undef UKEY_HOSTILE_DEFAULT
    list.C_Initialize = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
    // No thread of the service ever blocks in the module.
    list.C_WaitForSlotEvent = [](CK_FLAGS, CK_SLOT_ID_PTR, CK_VOID_PTR) -> CK_RV {
        return CKR_FUNCTION_NOT_SUPPORTED;
    };
    list.C_GetSlotList = GetSlotList;
    list.C_GetTokenInfo = GetTokenInfo;
    list.C_OpenSession = OpenSession;
    list.C_FindObjects = FindObjects;
    list.C_GetAttributeValue = GetAttributeValue;
    return list;
}

CK_FUNCTION_LIST g_list = MakeList();

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void HostileModule_Feed(const uint8_t* data, size_t size) {
    g_data = data;
    g_size = size;
    // Rewinding makes the answers independent of how far the previous input was read.
    g_offset = 0;
}

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    *list = &g_list;
    return CKR_OK;
}

}  // extern "C"
