/*
 * Builds the attribute maps that tests write into the simulated key, bypassing the wrapper under
 * test. Private keys, public keys, certificates and data objects start from Contained, which sets
 * the class, the container name and the key spec, and then add their own attributes. Name markers
 * start from NamelessMarker instead and carry no CKA_ID. No value is checked here, so a test can
 * build oversized names or certificates.
 */
#include "tests/token_p11_sim/SimObjects.h"

#include "contract/Pkcs11.h"

#include <cstring>

using ukeysim::AttributeMap;
using ukeysim::Bytes;
using ukeysim::KeyObject;

Bytes SimObjects::BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The name is stored twice, as the container name and as CKA_ID, so a lookup by either attribute
// finds the object.
AttributeMap SimObjects::Contained(unsigned long objectClass, const std::string& name,
                                   uint8_t keySpec) {
    return AttributeMap{
        {CKA_CLASS, KeyObject::ulongValue(objectClass)},
        {CKA_TOKEN, KeyObject::boolValue(true)},
        {KeyObject::kKeySpec, Bytes{keySpec}},
        {KeyObject::kContainerName, BytesOf(name)},
        {CKA_ID, BytesOf(name)},
    };
}

AttributeMap SimObjects::NameMarker(const std::string& name, uint8_t keySpec) {
    AttributeMap marker = NamelessMarker();
    marker[KeyObject::kKeySpec] = Bytes{keySpec};
    marker[KeyObject::kContainerName] = BytesOf(name);
    return marker;
}

// The count of 12 takes in the terminating zero after the 11 characters, so the zero is part of
// the marker's value. Without it the value would be one byte shorter.
AttributeMap SimObjects::NamelessMarker() {
    return AttributeMap{
        {CKA_CLASS, KeyObject::ulongValue(CKO_DATA)},
        {CKA_TOKEN, KeyObject::boolValue(true)},
        {CKA_PRIVATE, KeyObject::boolValue(false)},
        {CKA_VALUE, BytesOf(std::string("mivra-names", 12))},
    };
}

AttributeMap SimObjects::PrivateKey(const std::string& name, uint8_t keySpec, unsigned long keyType,
                                    const std::string& pubValue, uint8_t vendorByte,
                                    uint64_t vendorNumber) {
    AttributeMap key = Contained(CKO_PRIVATE_KEY, name, keySpec);
    key[CKA_KEY_TYPE] = KeyObject::ulongValue(keyType);
    // For an EC key pubValue is the point; for every other key type it is stored as the modulus.
    key[keyType == CKK_EC ? CKA_EC_POINT : CKA_MODULUS] = BytesOf(pubValue);
    key[KeyObject::kVendorByte] = Bytes{vendorByte};
    Bytes number(sizeof(vendorNumber));
    // The number is stored as its eight bytes in the machine's own byte order.
    std::memcpy(number.data(), &vendorNumber, sizeof(vendorNumber));
    key[KeyObject::kVendorNumber] = number;
    return key;
}

AttributeMap SimObjects::PublicKey(const std::string& name, uint8_t keySpec,
                                   const std::string& modulus, const std::string& exponent) {
    AttributeMap key = Contained(CKO_PUBLIC_KEY, name, keySpec);
    key[CKA_KEY_TYPE] = KeyObject::ulongValue(CKK_RSA);
    key[CKA_MODULUS] = BytesOf(modulus);
    key[CKA_PUBLIC_EXPONENT] = BytesOf(exponent);
    return key;
}

AttributeMap SimObjects::Certificate(const std::string& name, uint8_t keySpec,
                                     const std::string& der) {
    AttributeMap cert = Contained(CKO_CERTIFICATE, name, keySpec);
    cert[CKA_CERTIFICATE_TYPE] = KeyObject::ulongValue(CKC_X_509);
    cert[CKA_VALUE] = BytesOf(der);
    return cert;
}

// The value is free, which lets a test create a CKO_DATA object that is not a name marker.
// CKA_PRIVATE is false, so PKCS#11 lets it be read without a login.
AttributeMap SimObjects::Data(const std::string& name, uint8_t keySpec, const std::string& value) {
    AttributeMap data = Contained(CKO_DATA, name, keySpec);
    data[CKA_PRIVATE] = KeyObject::boolValue(false);
    data[CKA_VALUE] = BytesOf(value);
    return data;
}
