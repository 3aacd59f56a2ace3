// Slots, key generation and import, certificate import and export, data objects.
#include <cstring>

#include "token/CP11Inter.h"
#include "token/CP11ListWriter.h"
#include "token/CP11Template.h"

namespace {

// Labels are stored with their NUL: sizeof counts it in GenerateKeyPair and AddObjectHeader adds
// one to strlen, so "pubkey" takes 7 bytes either way.
constexpr char kPubKeyLabel[] = "pubkey";
constexpr char kPriKeyLabel[] = "prikey";
constexpr char kCertLabel[] = "cert";
constexpr CK_BYTE kPublicExponent[] = {0x01, 0x00, 0x01};
// A generated modulus takes 1024 / 8 = 128 bytes, which the modulus buffer of GenerateKeyPair must
// hold.
constexpr uint32_t kGeneratedModulusBits = 1024;
constexpr uint8_t kSessionObjectBit = 0x80;

// A private key blob is cut into nine equal segments: a header of eight little-endian
// lengths at offsets 4 to 32, then one component per segment.
constexpr uint32_t kBlobSegments = 9;
constexpr size_t kBlobComponents = 8;
// The order is that of the blob's lengths and segments. CreatePrivateKey also relies on entries 0
// and 1 being the modulus and the public exponent.
constexpr CK_ATTRIBUTE_TYPE kBlobComponentTypes[kBlobComponents] = {
    CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
    CKA_PRIME_2, CKA_EXPONENT_1,      CKA_EXPONENT_2,       CKA_COEFFICIENT,
};

// Component `index` of the blob; false when the header or the length it gives does not fit
// its segment (the blob comes from outside).
bool BlobComponent(const tag_H_DATA& blob, size_t index, tag_H_DATA* component) {
    // The division drops a remainder, so up to eight trailing bytes are ignored. A 1152-byte blob
    // has segments of 128 bytes: component 0 starts at 128 and component 7 at 1024, ending at
    // 1152.
    const size_t segment = blob.dwDataLen / kBlobSegments;
    const size_t lengthOffset = 4 + 4 * index;
    // The length field must lie inside the header segment. For index 7 it ends at byte 36, so a
    // blob below 9 * 36 = 324 bytes cannot yield all eight components.
    if (blob.pbData == nullptr || lengthOffset + 4 > segment) {
        return false;
    }
    const uint8_t* p = blob.pbData + lengthOffset;
    // The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24
    // would not fit a signed int. The bytes 80 00 00 00 give 128.
    const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    if (length > segment) {
        return false;
    }
    // The component points into the blob and copies nothing, so the blob must outlive it.
    component->pbData = blob.pbData + segment * (index + 1);
    component->dwDataLen = length;
    return true;
}

// Stops at the first bad component; entries before it are already set, so the array is usable only
// when this returns true.
bool SplitKeyBlob(const tag_H_DATA& blob, tag_H_DATA (&components)[kBlobComponents]) {
    for (size_t i = 0; i < kBlobComponents; ++i) {
        if (!BlobComponent(blob, i, &components[i])) {
            return false;
        }
    }
    return true;
}

// The attributes a stored object of a container starts with; no label when `label` is null.
CP11Template& AddObjectHeader(CP11Template& templ, CK_OBJECT_CLASS objectClass, CK_BBOOL onToken,
                              CK_BBOOL isPrivate, const char* label, const tag_H_DATA* name) {
    templ.AddULong(CKA_CLASS, objectClass)
        .AddByte(CKA_TOKEN, onToken)
        .AddByte(CKA_PRIVATE, isPrivate);
    if (label != nullptr) {
        templ.AddBytes(CKA_LABEL, label, std::strlen(label) + 1);
    }
    return templ.AddData(CKA_ID, name);
}

}  // namespace

// The module is asked only for slots with a token present. The list goes through a local array
// because CK_SLOT_ID may be wider than the caller's 32-bit ids.
uint32_t CP11Inter::GetSlotList(uint32_t* slotIDs, uint32_t* pdwCount) {
    if (CK_RV rv = CheckCall(pdwCount != nullptr)) {
        return Result(rv);
    }
    CK_SLOT_ID slots[kSlotListCap] = {};
    CK_ULONG count = kSlotListCap;
    CK_RV rv = m_pFunctionList->C_GetSlotList(CK_TRUE, slots, &count);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    // Keeps the copy loop inside `slots` whatever count the module reports.
    count = count < kSlotListCap ? count : kSlotListCap;
    // The capacity must be read before the count overwrites it. With room for 2 and 3 slots found,
    // the caller gets CKR_BUFFER_TOO_SMALL, a count of 3 and an untouched array.
    const uint32_t capacity = *pdwCount;
    *pdwCount = static_cast<uint32_t>(count);
    if (slotIDs == nullptr) {
        return CKR_OK;
    }
    if (count > capacity) {
        return Result(CKR_BUFFER_TOO_SMALL);
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        slotIDs[i] = static_cast<uint32_t>(slots[i]);
    }
    return CKR_OK;
}

// Needs a bound module but no open session.
uint32_t CP11Inter::GetTokenInfo(uint32_t slotID, CK_TOKEN_INFO* info) {
    if (m_pFunctionList == nullptr) {
        return Result(CKR_GENERAL_ERROR);
    }
    return Result(m_pFunctionList->C_GetTokenInfo(slotID, info));
}

uint32_t CP11Inter::GenerateKeyPair(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* modulus,
                                    tag_H_DATA* exponent) {
    // The old pair goes first, so that later searches of the container find exactly one key of
    // each class. If generation then fails, the container is left without a key pair.
    if (uint32_t result = DeleteKeyPair(name, keySpec, 1)) {
        return result;
    }
    CP11Template pub;
    pub.AddULong(CKA_CLASS, CKO_PUBLIC_KEY)
        .AddByte(CKA_TOKEN, CK_TRUE)
        .AddByte(CKA_PRIVATE, CK_FALSE)
        .AddData(CKA_ID, name)
        .AddULong(CKA_KEY_TYPE, CKK_RSA)
        .AddU32(CKA_MODULUS_BITS, kGeneratedModulusBits)
        .AddBytes(CKA_PUBLIC_EXPONENT, kPublicExponent, sizeof(kPublicExponent))
        .AddBytes(CKA_LABEL, kPubKeyLabel, sizeof(kPubKeyLabel))
        .AddContainer(name, keySpec);
    CP11Template pri;
    pri.AddULong(CKA_CLASS, CKO_PRIVATE_KEY)
        .AddByte(CKA_TOKEN, CK_TRUE)
        .AddByte(CKA_PRIVATE, CK_TRUE)
        .AddData(CKA_ID, name)
        .AddULong(CKA_KEY_TYPE, CKK_RSA)
        .AddByte(CKA_SIGN, CK_TRUE)
        .AddBytes(CKA_LABEL, kPriKeyLabel, sizeof(kPriKeyLabel))
        .AddContainer(name, keySpec);
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE pubKey = 0;
    CK_OBJECT_HANDLE priKey = 0;
    CK_RV rv =
        m_pFunctionList->C_GenerateKeyPair(m_hSession, &mechanism, pub.Attributes(), pub.Count(),
                                           pri.Attributes(), pri.Count(), &pubKey, &priKey);
    // Both buffers are needed to get the public key back; with either missing, the result is that
    // of the generation alone. If the read below fails, for instance on a short buffer, the new
    // pair still exists on the token.
    if (rv != CKR_OK || !IsWanted(modulus) || !IsWanted(exponent)) {
        return Result(rv);
    }
    return Result(ReadIntoBuffers(pubKey, CKA_MODULUS, modulus, CKA_PUBLIC_EXPONENT, exponent));
}

uint32_t CP11Inter::ImportPriKey(const tag_H_DATA* name, uint8_t keySpec,
                                 const tag_H_DATA* keyBlob) {
    if (CK_RV rv = CheckCall(IsReadable(name) && keyBlob != nullptr)) {
        return Result(rv);
    }
    return Result(CreatePrivateKey(name, keySpec, keyBlob));
}

// Order matters here: check the blob, delete the old pair, create the private key, then derive the
// public key from the same blob. The components point into keyBlob, so it must stay unchanged
// until both objects are created.
CK_RV CP11Inter::CreatePrivateKey(const tag_H_DATA* name, uint8_t keySpec,
                                  const tag_H_DATA* keyBlob) {
    tag_H_DATA components[kBlobComponents];
    // A malformed blob is refused before the old key pair goes.
    if (!SplitKeyBlob(*keyBlob, components)) {
        return CKR_ARGUMENTS_BAD;
    }
    if (uint32_t result = DeleteKeyPair(name, keySpec, 1)) {
        return result;
    }
    CP11Template pri;
    AddObjectHeader(pri, CKO_PRIVATE_KEY, CK_TRUE, CK_TRUE, kPriKeyLabel, name)
        .AddULong(CKA_KEY_TYPE, CKK_RSA);
    for (size_t i = 0; i < kBlobComponents; ++i) {
        pri.AddData(kBlobComponentTypes[i], &components[i]);
    }
    pri.AddContainer(name, keySpec);
    CK_RV rv = Create(pri, nullptr);
    if (rv != CKR_OK) {
        return rv;
    }
    // Components 0 and 1 are the modulus and the public exponent. If this step fails, its error is
    // returned although the private key has already been created.
    return CreateRsaPublicKey(name, keySpec, &components[0], &components[1], CK_TRUE, kPubKeyLabel);
}

// Shared by CreatePrivateKey, which stores a labelled token object, and ImportPubKey, which passes
// no label and may ask for a session object.
CK_RV CP11Inter::CreateRsaPublicKey(const tag_H_DATA* name, uint8_t keySpec,
                                    const tag_H_DATA* modulus, const tag_H_DATA* exponent,
                                    CK_BBOOL onToken, const char* label) {
    CP11Template pub;
    AddObjectHeader(pub, CKO_PUBLIC_KEY, onToken, CK_FALSE, label, name)
        .AddULong(CKA_KEY_TYPE, CKK_RSA)
        .AddData(CKA_MODULUS, modulus)
        .AddData(CKA_PUBLIC_EXPONENT, exponent)
        .AddContainer(name, keySpec);
    return Create(pub, nullptr);
}

uint32_t CP11Inter::ImportPubKey(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* modulus,
                                 const tag_H_DATA* exponent) {
    if (CK_RV rv = CheckCall(IsReadable(modulus) && IsReadable(exponent))) {
        return Result(rv);
    }
    // The 0 asks DeleteKeyPair to leave the private key in place, so a public key can be replaced
    // on its own.
    if (uint32_t result = DeleteKeyPair(name, keySpec, 0)) {
        return result;
    }
    // A key spec with its top bit set asks for a session key.
    const CK_BBOOL onToken = (keySpec & kSessionObjectBit) != 0 ? CK_FALSE : CK_TRUE;
    // keySpec is passed on with its top bit still set: 0x81 gives a session object recorded under
    // 0x81, not under 0x01.
    return Result(CreateRsaPublicKey(name, keySpec, modulus, exponent, onToken, nullptr));
}

uint32_t CP11Inter::ImportCert(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* cert,
                               const tag_H_DATA* subject) {
    if (CK_RV rv = CheckCall(IsReadable(cert))) {
        return Result(rv);
    }
    // ExportCert accepts only a single match, so the old certificate has to go before the new one
    // is created. An error here ends the import with nothing created.
    if (uint32_t result = DeleteCert(name, keySpec)) {
        return result;
    }
    CP11Template templ;
    AddObjectHeader(templ, CKO_CERTIFICATE, CK_TRUE, CK_FALSE, kCertLabel, name)
        .AddULong(CKA_CERTIFICATE_TYPE, CKC_X_509)
        .AddData(CKA_SUBJECT, subject)
        .AddData(CKA_VALUE, cert)
        .AddContainer(name, keySpec);
    return Result(Create(templ, nullptr));
}

uint32_t CP11Inter::ImportP12Cert(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* cert,
                                  const tag_H_DATA* subject, const tag_H_DATA* keyBlob) {
    if (uint32_t result = ImportCert(name, keySpec, cert, subject)) {
        return result;
    }
    // ImportPriKey checks the blob only now, after the container's earlier certificate has been
    // replaced. A bad blob therefore removes the new certificate and does not bring the earlier
    // one back.
    uint32_t result = ImportPriKey(name, keySpec, keyBlob);
    if (result != CKR_OK) {
        // No certificate without its key.
        (void)DeleteCert(name, keySpec);
    }
    // The key import's error is returned; the outcome of the cleanup is not reported.
    return result;
}

uint32_t CP11Inter::ExportCert(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* cert,
                               tag_H_DATA* subject) {
    if (CK_RV rv = CheckCall(IsReadable(name) && IsWanted(cert))) {
        return Result(rv);
    }
    CK_OBJECT_HANDLE object = 0;
    CK_RV rv = FindInContainer(CKO_CERTIFICATE, name, keySpec, &object);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    uint8_t subjectArea[kSubjectArea];
    // Both attributes are read in one call, the subject into a local area. A subject longer than
    // kSubjectArea (512 bytes) thus fails the export even when the caller did not ask for it.
    CK_ATTRIBUTE attributes[] = {
        {CKA_SUBJECT, subjectArea, kSubjectArea},
        {CKA_VALUE, cert->pbData, cert->dwDataLen},
    };
    rv = ReadAttributes(object, attributes, 2);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    cert->dwDataLen = static_cast<uint32_t>(attributes[1].ulValueLen);
    if (!IsWanted(subject)) {
        return CKR_OK;
    }
    // The certificate and its length are already delivered at this point. A 90-byte subject for a
    // 64-byte buffer returns CKR_BUFFER_TOO_SMALL and leaves subject->dwDataLen at 64.
    if (attributes[0].ulValueLen > subject->dwDataLen) {
        return Result(CKR_BUFFER_TOO_SMALL);
    }
    std::memcpy(subject->pbData, subjectArea, attributes[0].ulValueLen);
    subject->dwDataLen = static_cast<uint32_t>(attributes[0].ulValueLen);
    return CKR_OK;
}

uint32_t CP11Inter::CreateObject(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* value,
                                 const tag_H_DATA* subject, uint8_t bPrivate) {
    if (CK_RV rv = CheckCall(IsReadable(name) && IsReadable(value))) {
        return Result(rv);
    }
    // Replaces the container's data objects of that key spec; none is fine.
    (void)DeleteObject(name, keySpec, 0);
    // Carries no CKA_ID or label, so data objects are found by their class and container
    // attributes. ReadObject and EnumObjects read back the same two attributes, CKA_SUBJECT and
    // CKA_VALUE.
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_DATA)
        .AddByte(CKA_TOKEN, CK_TRUE)
        .AddByte(CKA_PRIVATE, bPrivate != 0 ? CK_TRUE : CK_FALSE)
        .AddData(CKA_SUBJECT, subject)
        .AddData(CKA_VALUE, value)
        .AddContainer(name, keySpec);
    return Result(Create(templ, nullptr));
}

uint32_t CP11Inter::ReadObject(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* value,
                               tag_H_DATA* subject) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    CK_OBJECT_HANDLE object = 0;
    CK_RV rv = FindInContainer(CKO_DATA, name, keySpec, &object);
    // Without both buffers the call only tells whether exactly one such object exists: 0 if so,
    // CKR_DATA_INVALID if not.
    if (rv != CKR_OK || !IsWanted(value) || !IsWanted(subject)) {
        return Result(rv);
    }
    return Result(ReadIntoBuffers(object, CKA_SUBJECT, subject, CKA_VALUE, value));
}

// Builds two parallel lists in which entry i of each belongs to the same object. An entry is a
// two-byte big-endian length followed by the bytes, so a 300-byte value starts with 01 2C. At most
// kListingCap (100) objects are listed.
uint32_t CP11Inter::EnumObjects(uint8_t keySpec, tag_H_DATA* values, tag_H_DATA* subjects) {
    if (m_pFunctionList == nullptr) {
        return Result(CKR_GENERAL_ERROR);
    }
    CK_OBJECT_HANDLE objects[kListingCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindByKeySpec(CKO_DATA, keySpec, objects, kListingCap, &count);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    CP11ListWriter valueList(values);
    CP11ListWriter subjectList(subjects);
    for (CK_ULONG i = 0; i < count; ++i) {
        uint8_t subject[kDataObjectArea];
        uint8_t value[kDataObjectArea];
        CK_ATTRIBUTE attributes[] = {
            {CKA_SUBJECT, subject, kDataObjectArea},
            {CKA_VALUE, value, kDataObjectArea},
        };
        // One object that cannot be read, or whose value exceeds 1024 bytes, ends the whole
        // listing. The caller's lengths are not stored in that case.
        rv = ReadAttributes(objects[i], attributes, 2);
        if (rv != CKR_OK) {
            return Result(rv);
        }
        // The cast loses nothing, since ReadAttributes refuses values longer than the 1024-byte
        // areas.
        subjectList.PutBigEndian16(static_cast<uint16_t>(attributes[0].ulValueLen));
        subjectList.PutBytes(subject, attributes[0].ulValueLen);
        valueList.PutBigEndian16(static_cast<uint16_t>(attributes[1].ulValueLen));
        valueList.PutBytes(value, attributes[1].ulValueLen);
    }
    // Both lengths are stored before the overflow check, so one call tells the caller the sizes
    // needed for both lists even if only one was too small.
    valueList.StoreLength(values);
    subjectList.StoreLength(subjects);
    return Result(valueList.Overflowed() || subjectList.Overflowed() ? CKR_BUFFER_TOO_SMALL
                                                                     : CKR_OK);
}
