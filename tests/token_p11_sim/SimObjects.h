// Attribute maps of the objects a virtual key can hold, laid out as the tool expects them
// (or deliberately not), for writing straight into the store.
#pragma once

#include <cstdint>
#include <string>

#include "sim/store/KeyObject.h"

class SimObjects {
public:
    static ukeysim::AttributeMap NameMarker(const std::string& name, uint8_t keySpec);
    // A name marker without a container name.
    static ukeysim::AttributeMap NamelessMarker();
    static ukeysim::AttributeMap PrivateKey(const std::string& name, uint8_t keySpec,
                                            unsigned long keyType, const std::string& pubValue,
                                            uint8_t vendorByte, uint64_t vendorNumber);
    static ukeysim::AttributeMap PublicKey(const std::string& name, uint8_t keySpec,
                                           const std::string& modulus, const std::string& exponent);
    static ukeysim::AttributeMap Certificate(const std::string& name, uint8_t keySpec,
                                             const std::string& der);
    static ukeysim::AttributeMap Data(const std::string& name, uint8_t keySpec,
                                      const std::string& value);

private:
    static ukeysim::AttributeMap Contained(unsigned long objectClass, const std::string& name,
                                           uint8_t keySpec);
    static ukeysim::Bytes BytesOf(const std::string& text);
};
