// Fuzz target for the PKCS#11 module's template reading and matching: every input is a list
// of C_FindObjectsInit, C_CreateObject, C_GetAttributeValue and C_SetAttributeValue calls
// with templates of any types, lengths and NULL values, on one key of a temporary store.
//
// Input: records of   op (1 byte: 0 find, 1 create, 2 get, 3 set)   object (1 byte)
//                     count (1 byte, at most kMaxAttributes)   count attributes.
// An attribute:       type (1 byte: an index into kTypes, or 0xFF and 4 raw bytes)
//                     mode (1 byte: even = NULL value, odd = buffer)   length (2 bytes)
//                     value (length bytes, for a buffer).
// Every buffer really is as long as its declared length.
#include <openssl/evp.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "contract/Pkcs11.h"
#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyStore.h"

namespace {

using ukeysim::KeyObject;

constexpr size_t kMaxAttributes = 8;
constexpr size_t kMaxValueLength = 1024;
constexpr std::array<CK_ATTRIBUTE_TYPE, 22> kTypes = {CKA_CLASS,
                                                      CKA_TOKEN,
                                                      CKA_PRIVATE,
                                                      CKA_LABEL,
                                                      CKA_VALUE,
                                                      CKA_KEY_TYPE,
                                                      CKA_ID,
                                                      CKA_MODULUS,
                                                      CKA_MODULUS_BITS,
                                                      CKA_PUBLIC_EXPONENT,
                                                      CKA_PRIVATE_EXPONENT,
                                                      CKA_SENSITIVE,
                                                      CKA_SIGN,
                                                      CKA_MODIFIABLE,
                                                      CKA_COPYABLE,
                                                      CKA_CERTIFICATE_TYPE,
                                                      CKA_EC_POINT,
                                                      KeyObject::kKeySpec,
                                                      KeyObject::kContainerName,
                                                      KeyObject::kVendorByte,
                                                      KeyObject::kInternalPkcs8,
                                                      CKA_KEY_GEN_MECHANISM};

// Reads the input front to back; past its end every read yields zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_offset >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_offset++]; }
    uint32_t number(size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        }
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// A template and the buffers its entries point into.
struct Template {
    std::vector<CK_ATTRIBUTE> entries;
    std::vector<std::vector<uint8_t>> buffers;
};

Template readTemplate(Reader& in) {
    Template templ;
    const size_t count = in.byte() % (kMaxAttributes + 1);
    templ.buffers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t pick = in.byte();
        const CK_ATTRIBUTE_TYPE type = pick == 0xFF ? in.number(4) : kTypes[pick % kTypes.size()];
        const bool isNull = in.byte() % 2 == 0;
        const size_t length = in.number(2) % (kMaxValueLength + 1);
        std::vector<uint8_t>& buffer = templ.buffers.emplace_back(isNull ? 0 : length);
        for (uint8_t& b : buffer) {
            b = in.byte();
        }
        templ.entries.push_back({type, isNull ? nullptr : buffer.data(), length});
    }
    return templ;
}

std::filesystem::path& storeFolder() {
    static std::filesystem::path folder;
    return folder;
}

struct Module {
    CK_FUNCTION_LIST_PTR f = nullptr;
    CK_SESSION_HANDLE session = 0;
    std::vector<CK_OBJECT_HANDLE> keyObjects;
};

// A key with a PIN, an RSA container and a public and a private data object, plugged, with
// a logged-in read-write session.
Module& module() {
    static Module m = [] {
        char folder[] = "/dev/shm/ukey-fuzz-XXXXXX";
        char fallback[] = "/tmp/ukey-fuzz-XXXXXX";
        const char* made = mkdtemp(folder);
        made = made != nullptr ? made : mkdtemp(fallback);
        storeFolder() = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(storeFolder(), ignored);
        });
        setenv("UKEYSIM_HOME", made, 1);
        setenv("UKEYSIM_PBKDF2_ITERATIONS", "1000", 1);
        ukeysim::KeyStore store(made);
        ukeysim::VirtualKey key;
        key.name = "fuzz";
        key.serial = "FUZZ0001";
        key.resetPin("123456");
        EVP_PKEY* rsa = EVP_RSA_gen(1024);
        ukeysim::ContainerLayout::putKeyPair(key, "c1", 1, rsa, 1);
        EVP_PKEY_free(rsa);
        for (const bool isPrivate : {false, true}) {
            key.createObject({{CKA_CLASS, KeyObject::ulongValue(CKO_DATA)},
                              {CKA_TOKEN, KeyObject::boolValue(true)},
                              {CKA_PRIVATE, KeyObject::boolValue(isPrivate)},
                              {CKA_LABEL, KeyObject::textValue("data")},
                              {CKA_VALUE, KeyObject::textValue("value")}});
        }
        store.createKey(key);
        const uint32_t slot = store.plug("fuzz");

        Module m;
        C_GetFunctionList(&m.f);
        m.f->C_Initialize(nullptr);
        m.f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &m.session);
        std::string pin = "123456";
        m.f->C_Login(m.session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()),
                     pin.size());
        m.keyObjects.resize(16);
        CK_ULONG found = 0;
        m.f->C_FindObjectsInit(m.session, nullptr, 0);
        m.f->C_FindObjects(m.session, m.keyObjects.data(), m.keyObjects.size(), &found);
        m.f->C_FindObjectsFinal(m.session);
        m.keyObjects.resize(found);
        return m;
    }();
    return m;
}

void findObjects(Module& m, Template& templ) {
    if (m.f->C_FindObjectsInit(m.session, templ.entries.data(), templ.entries.size()) != CKR_OK) {
        return;
    }
    std::array<CK_OBJECT_HANDLE, 16> found{};
    CK_ULONG count = 0;
    m.f->C_FindObjects(m.session, found.data(), found.size(), &count);
    m.f->C_FindObjectsFinal(m.session);
}

CK_OBJECT_HANDLE pick(const std::vector<CK_OBJECT_HANDLE>& objects, uint8_t choice) {
    return objects.empty() ? CK_INVALID_HANDLE : objects[choice % objects.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Module& m = module();
    Reader in(data, size);
    // Objects made by this input; only these are changed, so inputs do not drift the key.
    std::vector<CK_OBJECT_HANDLE> created;
    while (!in.atEnd()) {
        const uint8_t op = in.byte() % 4;
        const uint8_t choice = in.byte();
        Template templ = readTemplate(in);
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        switch (op) {
            case 0:
                findObjects(m, templ);
                break;
            case 1:
                if (m.f->C_CreateObject(m.session, templ.entries.data(), templ.entries.size(),
                                        &object) == CKR_OK) {
                    created.push_back(object);
                }
                break;
            case 2:
                m.f->C_GetAttributeValue(
                    m.session,
                    choice % 2 == 0 ? pick(m.keyObjects, choice / 2) : pick(created, choice / 2),
                    templ.entries.data(), templ.entries.size());
                break;
            default:
                m.f->C_SetAttributeValue(m.session, pick(created, choice), templ.entries.data(),
                                         templ.entries.size());
                break;
        }
    }
    for (const CK_OBJECT_HANDLE object : created) {
        m.f->C_DestroyObject(m.session, object);
    }
    return 0;
}
