// Finding, reading and deleting the containers, keys and certificates on the key.
#include <cstring>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include "token/CP11Inter.h"
#include "token/CP11ListWriter.h"
#include "token/CP11Template.h"

namespace {

// One container name as read from a marker object: raw bytes without a terminator, of which only
// the first `length` count. The fixed size lets EnumNames keep its whole table on the stack.
struct EnumNameSlot {
    CK_ULONG length;
    uint8_t bytes[CP11Inter::kEnumNameArea];
};

// CKA_EC_PARAMS that are exactly the DER OID of SM2's curve (1.2.156.10197.1.301).
bool NamesSm2Curve(const std::vector<uint8_t>& params) {
    const unsigned char* cursor = params.data();
    ASN1_OBJECT* oid = d2i_ASN1_OBJECT(nullptr, &cursor, static_cast<long>(params.size()));
    const bool sm2 =
        oid != nullptr && cursor == params.data() + params.size() && OBJ_obj2nid(oid) == NID_sm2;
    ASN1_OBJECT_free(oid);
    return sm2;
}

// Lengths are compared first, so memcmp covers only the bytes both names have: "AB" and "ABC"
// differ even though one begins the other.
bool IsKnownName(const EnumNameSlot* names, size_t count, const EnumNameSlot& name) {
    for (size_t i = 0; i < count; ++i) {
        if (names[i].length == name.length &&
            std::memcmp(names[i].bytes, name.bytes, name.length) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Containers are found through their marker objects: data objects whose value is kNameMarker.
// pdwNamesLen is read as the capacity of pbNames and comes back as the length the whole list
// needs, so a call with a null pbNames asks for the size.
uint32_t CP11Inter::EnumNames(uint8_t* pbNames, uint32_t* pdwNamesLen) {
    if (CK_RV rv = CheckCall(pdwNamesLen != nullptr)) {
        return Result(rv);
    }
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_DATA).AddBytes(CKA_VALUE, kNameMarker, sizeof(kNameMarker));
    CK_OBJECT_HANDLE markers[kListingCap] = {};
    CK_ULONG markerCount = 0;
    CK_RV rv = FindObjects(templ, markers, kListingCap, &markerCount);
    if (rv != CKR_OK) {
        *pdwNamesLen = 0;
        return Result(rv);
    }
    // Distinct names in the order found; names past the table's end are not listed, like
    // objects past the search cap.
    EnumNameSlot names[kEnumNameTable];
    size_t nameCount = 0;
    for (CK_ULONG i = 0; i < markerCount && nameCount < kEnumNameTable; ++i) {
        // The name is read straight into the next free slot. A duplicate or a failed read leaves
        // nameCount alone, so the next marker overwrites that slot.
        EnumNameSlot& slot = names[nameCount];
        // An unreadable name (for one, longer than the slot) is skipped.
        if (ReadAttribute(markers[i], CKA_MIVRA_CONTAINER_NAME, slot.bytes, kEnumNameArea,
                          &slot.length) == CKR_OK &&
            !IsKnownName(names, nameCount, slot)) {
            ++nameCount;
        }
    }
    // The capacity has to be taken before *pdwNamesLen is overwritten below. Names of 3 and 5
    // bytes need (2 + 3) + (2 + 5) = 12: a null buffer gives 12 and CKR_OK, a 10-byte buffer gives
    // 12 and CKR_BUFFER_TOO_SMALL.
    CP11ListWriter writer(pbNames, *pdwNamesLen);
    for (size_t i = 0; i < nameCount; ++i) {
        writer.PutBigEndian16(static_cast<uint16_t>(names[i].length));
        writer.PutBytes(names[i].bytes, names[i].length);
    }
    *pdwNamesLen = writer.Needed();
    return Result(writer.Overflowed() ? CKR_BUFFER_TOO_SMALL : CKR_OK);
}

uint32_t CP11Inter::GetContainerState(const tag_H_DATA* name, uint8_t keySpec,
                                      uint32_t* pdwVendorByte, uint32_t* pdwAlgorithm,
                                      uint32_t* pdwVendorNumber, tag_H_DATA* pubKey,
                                      tag_H_DATA* cert) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = FindInContainer(CKO_PRIVATE_KEY, name, keySpec, &key);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    // The reads of this step are best effort: what cannot be read keeps its default.
    const uint32_t algorithm = KeyAlgorithm(key);
    if (pdwAlgorithm != nullptr) {
        *pdwAlgorithm = algorithm;
    }
    uint64_t vendorNumber = 0;
    if (pdwVendorNumber != nullptr && ReadAttribute(key, CKA_MIVRA_VENDOR_NUMBER, &vendorNumber,
                                                    sizeof(vendorNumber), nullptr) == CKR_OK) {
        *pdwVendorNumber = static_cast<uint32_t>(vendorNumber);
    }
    uint8_t vendorByte = 0;
    if (pdwVendorByte != nullptr &&
        ReadAttribute(key, CKA_MIVRA_VENDOR_BYTE, &vendorByte, 1, nullptr) == CKR_OK) {
        // Only the first byte: the caller zeroes the rest.
        std::memcpy(pdwVendorByte, &vendorByte, 1);
    }
    if (IsWanted(pubKey)) {
        rv = ReadPublicKeyValue(key, algorithm, pubKey);
        if (rv != CKR_OK) {
            return Result(rv);
        }
    }
    if (IsWanted(cert)) {
        ReadCertificateOf(name, keySpec, cert);
    }
    return CKR_OK;
}

uint32_t CP11Inter::KeyAlgorithm(CK_OBJECT_HANDLE key) {
    CK_KEY_TYPE keyType = CKK_RSA;
    (void)ReadAttribute(key, CKA_KEY_TYPE, &keyType, sizeof(keyType), nullptr);
    return KeyAlgorithm(key, keyType);
}

uint32_t CP11Inter::KeyAlgorithm(CK_OBJECT_HANDLE key, CK_KEY_TYPE keyType) {
    if (keyType != CKK_EC) {
        return kAlgorithmRSA;
    }
    // Without readable parameters the key is taken for SM2, as the maker's keys always were.
    std::vector<uint8_t> params;
    if (ReadVariable(key, CKA_EC_PARAMS, kEcParamsArea, &params) != CKR_OK || params.empty()) {
        return kAlgorithmSM2;
    }
    return NamesSm2Curve(params) ? kAlgorithmSM2 : kAlgorithmEC;
}

CK_RV CP11Inter::ReadPublicKeyValue(CK_OBJECT_HANDLE privateKey, uint32_t algorithm,
                                    tag_H_DATA* pubKey) {
    const bool isEC = algorithm != kAlgorithmRSA;
    const uint32_t capacity = pubKey->dwDataLen;
    pubKey->dwDataLen = 0;
    uint8_t area[kPubKeyArea];
    CK_ULONG length = 0;
    CK_RV rv =
        ReadAttribute(privateKey, isEC ? CKA_EC_POINT : CKA_MODULUS, area, kPubKeyArea, &length);
    if (rv != CKR_OK) {
        return rv;
    }
    const uint8_t* value = area;
    // The SM2 point's leading format byte is not part of the key the model keeps.
    if (algorithm == kAlgorithmSM2 && length > 0) {
        ++value;
        --length;
    }
    if (length > capacity) {
        return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(pubKey->pbData, value, length);
    pubKey->dwDataLen = static_cast<uint32_t>(length);
    return CKR_OK;
}

// Returns no status: a failed search, no match or a failed read all leave cert->dwDataLen at 0.
// The capacity is saved first because that same field carries it in. If several certificates
// match, the first one found is used.
void CP11Inter::ReadCertificateOf(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* cert) {
    const uint32_t capacity = cert->dwDataLen;
    cert->dwDataLen = 0;
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_CERTIFICATE).AddContainer(name, keySpec);
    CK_OBJECT_HANDLE found[kSingleCap] = {};
    CK_ULONG count = 0;
    if (FindObjects(templ, found, kSingleCap, &count) != CKR_OK || count == 0) {
        return;
    }
    CK_ULONG length = 0;
    if (ReadAttribute(found[0], CKA_VALUE, cert->pbData, capacity, &length) == CKR_OK) {
        cert->dwDataLen = static_cast<uint32_t>(length);
    }
}

// Builds two parallel lists in one pass, entry i of both belonging to the same certificate. Either
// list may be null, or have a null buffer, and is then only counted.
uint32_t CP11Inter::GetMivraCerts(tag_H_DATA* nameList, tag_H_DATA* certList) {
    if (m_pFunctionList == nullptr) {
        return Result(CKR_GENERAL_ERROR);
    }
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_CERTIFICATE);
    CK_OBJECT_HANDLE certs[kListingCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindObjects(templ, certs, kListingCap, &count);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    CP11ListWriter names(nameList);
    CP11ListWriter ders(certList);
    for (CK_ULONG i = 0; i < count; ++i) {
        // One certificate that cannot be read ends the whole listing. The callers' lengths are
        // then still the capacities they passed, though entries may already have been written to
        // the buffers.
        rv = AppendCertificate(certs[i], names, ders);
        if (rv != CKR_OK) {
            return Result(rv);
        }
    }
    names.StoreLength(nameList);
    ders.StoreLength(certList);
    return Result(names.Overflowed() || ders.Overflowed() ? CKR_BUFFER_TOO_SMALL : CKR_OK);
}

// Reads all three attributes before writing, so a failed read adds to neither list and they stay
// in step. A name entry is key spec, one length byte, then the name: 7 bytes for a 5-byte name. A
// certificate entry is a two-byte length, high byte first, then the value: 1000 bytes begin with
// 03 E8.
CK_RV CP11Inter::AppendCertificate(CK_OBJECT_HANDLE object, CP11ListWriter& names,
                                   CP11ListWriter& certs) {
    uint8_t der[kCertArea];
    uint8_t keySpec = 0;
    uint8_t name[kCertNameArea];
    CK_ATTRIBUTE attributes[] = {
        {CKA_VALUE, der, kCertArea},
        {CKA_MIVRA_KEY_SPEC, &keySpec, 1},
        {CKA_MIVRA_CONTAINER_NAME, name, kCertNameArea},
    };
    CK_RV rv = ReadAttributes(object, attributes, 3);
    if (rv != CKR_OK) {
        return rv;
    }
    names.PutByte(keySpec);
    names.PutByte(static_cast<uint8_t>(attributes[2].ulValueLen));
    names.PutBytes(name, attributes[2].ulValueLen);
    certs.PutBigEndian16(static_cast<uint16_t>(attributes[0].ulValueLen));
    certs.PutBytes(der, attributes[0].ulValueLen);
    return CKR_OK;
}

uint32_t CP11Inter::GetPubKeyInfo(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* modulus,
                                  tag_H_DATA* exponent) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = FindInContainer(CKO_PUBLIC_KEY, name, keySpec, &key);
    // With neither output wanted, the call just tells whether the public key can be found.
    if (rv != CKR_OK || (!IsWanted(modulus) && !IsWanted(exponent))) {
        return Result(rv);
    }
    return Result(ReadIntoBuffers(key, CKA_MODULUS, modulus, CKA_PUBLIC_EXPONENT, exponent));
}

uint32_t CP11Inter::DeleteObject(const tag_H_DATA* name, uint8_t keySpec, uint8_t bWholeContainer) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    CP11Template templ;
    // The whole-container template names no class or key spec, so it matches keys, certificates
    // and data alike. Otherwise only the data objects of this key spec go, and its keys and
    // certificates stay.
    if (bWholeContainer != 0) {
        templ.AddData(CKA_MIVRA_CONTAINER_NAME, name);
    } else {
        templ.AddULong(CKA_CLASS, CKO_DATA).AddContainer(name, keySpec);
    }
    CK_OBJECT_HANDLE objects[kDeletionCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindObjects(templ, objects, kDeletionCap, &count);
    if (rv != CKR_OK) {
        return Result(rv);
    }
    // Finding nothing is an error here, so deleting the same container twice fails the second
    // time.
    if (count == 0) {
        return Result(CKR_DATA_INVALID);
    }
    return Result(DestroyFound(objects, count));
}

// Works in two passes, private keys first. If one of them cannot be destroyed the call stops
// there, with the rest of the container still in place. The array is reused for the second pass:
// {data, private key, certificate} becomes {data, certificate} with left = 2.
CK_RV CP11Inter::DestroyFound(CK_OBJECT_HANDLE* objects, CK_ULONG count) {
    CK_RV lastClassRead = CKR_OK;
    CK_ULONG left = 0;
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_OBJECT_CLASS objectClass = CKO_DATA;
        lastClassRead =
            ReadAttribute(objects[i], CKA_CLASS, &objectClass, sizeof(objectClass), nullptr);
        if (lastClassRead == CKR_OK && objectClass == CKO_PRIVATE_KEY) {
            CK_RV rv = m_pFunctionList->C_DestroyObject(m_hSession, objects[i]);
            if (rv != CKR_OK) {
                return rv;
            }
            continue;
        }
        // An object whose class cannot be read is also left to the second pass. `left` never
        // passes i, so no handle is overwritten before it has been looked at.
        objects[left++] = objects[i];
    }
    CK_RV firstFailure = CKR_OK;
    // This pass goes on after a failure, to remove as much as it can, and keeps the first error.
    for (CK_ULONG i = 0; i < left; ++i) {
        CK_RV rv = m_pFunctionList->C_DestroyObject(m_hSession, objects[i]);
        if (firstFailure == CKR_OK) {
            firstFailure = rv;
        }
    }
    return lastClassRead != CKR_OK ? lastClassRead : firstFailure;
}

uint32_t CP11Inter::DeleteKeyPair(const tag_H_DATA* name, uint8_t keySpec, uint8_t bWithPriKey) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    // The private key is touched only once the public key step has succeeded; with bWithPriKey
    // zero it stays on the token.
    CK_RV rv = DestroyContainerObjects(CKO_PUBLIC_KEY, name, keySpec);
    if (rv == CKR_OK && bWithPriKey != 0) {
        rv = DestroyContainerObjects(CKO_PRIVATE_KEY, name, keySpec);
    }
    return Result(rv);
}

uint32_t CP11Inter::DeleteCert(const tag_H_DATA* name, uint8_t keySpec) {
    if (CK_RV rv = CheckCall(IsReadable(name))) {
        return Result(rv);
    }
    return Result(DestroyContainerObjects(CKO_CERTIFICATE, name, keySpec));
}
