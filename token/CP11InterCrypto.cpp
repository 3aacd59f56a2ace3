// Public key operations with the container's keys, and the module's own symmetric ciphers.
#include "token/CP11Inter.h"
#include "token/CP11Template.h"

namespace {

// Vendor key types and mechanisms of the module's symmetric ciphers.
constexpr uint32_t kDevKeyType1100 = 0x80001100;
constexpr uint32_t kDevKeyType1200 = 0x80001200;
// GenerateKey and DevCipherMechanism choose among these by key type, so a further key type needs a
// generator here, a cipher here and a branch in both places.
constexpr CK_MECHANISM_TYPE kDevKeyGen1100 = 0x80110000;
constexpr CK_MECHANISM_TYPE kDevKeyGen1200 = 0x80120000;
constexpr CK_MECHANISM_TYPE kDevCipher1100 = 0x80110002;
constexpr CK_MECHANISM_TYPE kDevCipher1200 = 0x80120002;

// Starts the template that GenerateKey and ImportSessionKey share. CKA_TOKEN is false, so the key
// is a session object: it is not stored on the token and its handle ends with the session.
void AddSessionSecretKey(CP11Template& templ, uint32_t keyType) {
    templ.AddULong(CKA_CLASS, CKO_SECRET_KEY)
        .AddByte(CKA_TOKEN, CK_FALSE)
        .AddULong(CKA_KEY_TYPE, keyType)
        .AddByte(CKA_ENCRYPT, CK_TRUE)
        .AddByte(CKA_DECRYPT, CK_TRUE);
}

// The two known key types use one mechanism for both directions, so `encrypt` matters only for
// other key types.
CK_MECHANISM_TYPE DevCipherMechanism(bool encrypt, uint32_t keyType) {
    if (keyType == kDevKeyType1100) {
        return kDevCipher1100;
    }
    if (keyType == kDevKeyType1200) {
        return kDevCipher1200;
    }
    return encrypt ? 0 : kDevCipher1100;
}

}  // namespace

uint32_t CP11Inter::Encrypt(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* input,
                            tag_H_DATA* output) {
    return Result(RsaCrypt(CKO_PUBLIC_KEY, name, keySpec, input, output));
}

// Private keys created by this class carry CKA_PRIVATE, which PKCS#11 hides until the user logs
// in. Without a login the search finds nothing and the call ends with CKR_DATA_INVALID.
uint32_t CP11Inter::Decrypt(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* input,
                            tag_H_DATA* output) {
    return Result(RsaCrypt(CKO_PRIVATE_KEY, name, keySpec, input, output));
}

// Does the work of Encrypt and Decrypt: the key class selects both the key to search for and the
// direction. The container must hold exactly one such key, otherwise FindInContainer fails before
// any cipher operation starts.
CK_RV CP11Inter::RsaCrypt(CK_OBJECT_CLASS keyClass, const tag_H_DATA* name, uint8_t keySpec,
                          const tag_H_DATA* input, tag_H_DATA* output) {
    CK_RV rv = CheckCall(IsReadable(name) && IsReadable(input) && output != nullptr);
    if (rv != CKR_OK) {
        return rv;
    }
    CK_OBJECT_HANDLE key = 0;
    rv = FindInContainer(keyClass, name, keySpec, &key);
    if (rv != CKR_OK) {
        return rv;
    }
    const bool encrypt = keyClass == CKO_PUBLIC_KEY;
    // PKCS#1 v1.5 padding takes at least 11 bytes of each block, so a 1024-bit key (128 bytes)
    // encrypts at most 117 bytes of input in one call.
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    rv = encrypt ? m_pFunctionList->C_EncryptInit(m_hSession, &mechanism, key)
                 : m_pFunctionList->C_DecryptInit(m_hSession, &mechanism, key);
    if (rv != CKR_OK) {
        return rv;
    }
    // The caller's length goes in as the capacity and is replaced only on success. After an error
    // such as CKR_BUFFER_TOO_SMALL, output->dwDataLen still holds the capacity.
    CK_ULONG length = output->dwDataLen;
    rv = encrypt ? m_pFunctionList->C_Encrypt(m_hSession, input->pbData, input->dwDataLen,
                                              output->pbData, &length)
                 : m_pFunctionList->C_Decrypt(m_hSession, input->pbData, input->dwDataLen,
                                              output->pbData, &length);
    if (rv == CKR_OK) {
        output->dwDataLen = static_cast<uint32_t>(length);
    }
    return rv;
}

// Picks the private key by key spec alone; the container name is not consulted. The mechanism goes
// to the module unchanged, so it also decides whether `data` is hashed there or must already be a
// digest.
uint32_t CP11Inter::Sign(const tag_H_DATA* /*name*/, uint8_t keySpec, uint32_t mechanism,
                         const tag_H_DATA* data, tag_H_DATA* signature) {
    if (CK_RV rv = CheckCall(IsReadable(data) && signature != nullptr)) {
        return Result(rv);
    }
    CK_OBJECT_HANDLE keys[kSingleCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindByKeySpec(CKO_PRIVATE_KEY, keySpec, keys, kSingleCap, &count);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    // FindByKeySpec reports an empty search as success, so the missing key is turned into an error
    // here. With two matches the first one signs.
    if (count == 0) {
        return Result(CKR_DATA_INVALID);
    }
    CK_MECHANISM signMechanism{mechanism, nullptr, 0};
    rv = m_pFunctionList->C_SignInit(m_hSession, &signMechanism, keys[0]);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    CK_ULONG length = signature->dwDataLen;
    rv = m_pFunctionList->C_Sign(m_hSession, data->pbData, data->dwDataLen, signature->pbData,
                                 &length);
    if (rv == CKR_OK) {
        signature->dwDataLen = static_cast<uint32_t>(length);
    }
    return Result(rv);
}

// Neither name nor key spec narrows the search: the session must see exactly one public key in
// total. With none, or with two or more, the result is CKR_DATA_INVALID and no signature is
// checked.
uint32_t CP11Inter::Verify(const tag_H_DATA* /*name*/, uint8_t /*keySpec*/, uint32_t mechanism,
                           const tag_H_DATA* data, const tag_H_DATA* signature) {
    if (CK_RV rv = CheckCall(IsReadable(data) && IsReadable(signature))) {
        return Result(rv);
    }
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_PUBLIC_KEY);
    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = FindOne(templ, &key);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    CK_MECHANISM verifyMechanism{mechanism, nullptr, 0};
    rv = m_pFunctionList->C_VerifyInit(m_hSession, &verifyMechanism, key);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    // A signature that does not match comes back as the module's own error code, so only 0 means
    // verified.
    return Result(m_pFunctionList->C_Verify(m_hSession, data->pbData, data->dwDataLen,
                                            signature->pbData, signature->dwDataLen));
}

uint32_t CP11Inter::GenerateKey(uint32_t keyType, CK_OBJECT_HANDLE* phKey) {
    if (CK_RV rv = CheckCall(phKey != nullptr)) {
        return Result(rv);
    }
    CP11Template templ;
    AddSessionSecretKey(templ, keyType);
    // Each key type other than kDevKeyType1200 is generated with kDevKeyGen1100, while the
    // template still carries the type the caller passed.
    CK_MECHANISM mechanism{keyType == kDevKeyType1200 ? kDevKeyGen1200 : kDevKeyGen1100, nullptr,
                           0};
    return Result(m_pFunctionList->C_GenerateKey(m_hSession, &mechanism, templ.Attributes(),
                                                 templ.Count(), phKey));
}

uint32_t CP11Inter::ImportSessionKey(uint32_t keyType, const tag_H_DATA* value,
                                     CK_OBJECT_HANDLE* phKey) {
    if (CK_RV rv = CheckCall(IsReadable(value) && phKey != nullptr)) {
        return Result(rv);
    }
    CP11Template templ;
    AddSessionSecretKey(templ, keyType);
    templ.AddData(CKA_VALUE, value);
    return Result(Create(templ, phKey));
}

// value->dwDataLen is the capacity going in and the key length coming out. ReadAttribute refuses a
// key longer than the buffer, and the length then stays as it was.
uint32_t CP11Inter::ExportSessionKey(CK_OBJECT_HANDLE hKey, tag_H_DATA* value) {
    if (CK_RV rv = CheckCall(IsWanted(value))) {
        return Result(rv);
    }
    CK_ULONG length = 0;
    CK_RV rv = ReadAttribute(hKey, CKA_VALUE, value->pbData, value->dwDataLen, &length);
    if (rv == CKR_OK) {
        value->dwDataLen = static_cast<uint32_t>(length);
    }
    return Result(rv);
}

uint32_t CP11Inter::DevCipherEncrypt(uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst,
                                     int8_t bLast, const tag_H_DATA* input, tag_H_DATA* output) {
    return Result(DevCipher(true, keyType, hKey, bFirst, bLast, input, output));
}

uint32_t CP11Inter::DevCipherDecrypt(uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst,
                                     int8_t bLast, const tag_H_DATA* input, tag_H_DATA* output) {
    return Result(DevCipher(false, keyType, hKey, bFirst, bLast, input, output));
}

// Handles one chunk of a cipher stream. The running state lives in the module's session, so the
// chunks of a stream must go through the same session in order: bFirst set on the first, bLast on
// the last, both for a single chunk.
CK_RV CP11Inter::DevCipher(bool encrypt, uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst,
                           int8_t bLast, const tag_H_DATA* input, tag_H_DATA* output) {
    CK_RV rv = CheckCall(IsReadable(input) && IsWanted(output));
    if (rv != CKR_OK) {
        return rv;
    }
    // Later chunks skip the init and continue the active operation, so keyType and hKey have no
    // effect on them.
    if (bFirst != 0) {
        CK_MECHANISM mechanism{DevCipherMechanism(encrypt, keyType), nullptr, 0};
        rv = encrypt ? m_pFunctionList->C_EncryptInit(m_hSession, &mechanism, hKey)
                     : m_pFunctionList->C_DecryptInit(m_hSession, &mechanism, hKey);
        if (rv != CKR_OK) {
            return rv;
        }
    }
    const CK_ULONG capacity = output->dwDataLen;
    CK_ULONG updated = capacity;
    rv = encrypt ? m_pFunctionList->C_EncryptUpdate(m_hSession, input->pbData, input->dwDataLen,
                                                    output->pbData, &updated)
                 : m_pFunctionList->C_DecryptUpdate(m_hSession, input->pbData, input->dwDataLen,
                                                    output->pbData, &updated);
    if (rv != CKR_OK) {
        return rv;
    }
    // A reported length above the capacity would make the subtraction below wrap around and put
    // `tail` outside the buffer.
    if (updated > capacity) {
        return CKR_BUFFER_TOO_SMALL;
    }
    // Stored before the final step, so the length covers the updated bytes even when
    // C_EncryptFinal or C_DecryptFinal fails. For example, with a capacity of 48 and 32 updated
    // bytes, the final call gets 16 bytes at offset 32; if it writes 16, the length ends at 48.
    output->dwDataLen = static_cast<uint32_t>(updated);
    if (bLast == 0) {
        return CKR_OK;
    }
    // The final block goes after the updated bytes, into what is left of the buffer.
    CK_ULONG last = capacity - updated;
    CK_BYTE_PTR tail = output->pbData + updated;
    rv = encrypt ? m_pFunctionList->C_EncryptFinal(m_hSession, tail, &last)
                 : m_pFunctionList->C_DecryptFinal(m_hSession, tail, &last);
    if (rv != CKR_OK) {
        return rv;
    }
    output->dwDataLen += static_cast<uint32_t>(last);
    return CKR_OK;
}
