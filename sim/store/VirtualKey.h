// Everything one virtual key holds: token information, user and officer PIN state and its
// objects.
// A VirtualKey is a plain value: a snapshot read from the store, or the working copy that
// KeyStore::modify hands to a change and writes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/store/KeyObject.h"
#include "sim/store/PinHash.h"
#include "sim/store/PinResult.h"

namespace ukeysim {

class VirtualKey {
public:
    static constexpr size_t kSerialLength = 16;  // serial numbers are 1 to 16 printable ASCII
    static constexpr size_t kMaxLabelBytes = 32;
    static constexpr size_t kMaxManufacturerBytes = 32;
    static constexpr size_t kMaxModelBytes = 16;
    static constexpr uint8_t kMaxTriesLimit = 15;  // remaining tries travel in 4 bits

    // CKF_RNG | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED
    static constexpr uint32_t kDefaultFlags = 0x00000001 | 0x00000004 | 0x00000008 | 0x00000400;
    static constexpr uint32_t kFlagUserPinToBeChanged = 0x00080000;

    // The key's name in the store (file name); [A-Za-z0-9_-], 1 to 64 characters.
    std::string name;

    std::string serial;
    std::string label;  // UTF-8
    std::string manufacturer = "Zeda Simulated";
    std::string model = "UKey Sim";
    uint32_t totalPublicMemory = 65536;
    uint32_t freePublicMemory = 65536;
    uint32_t totalPrivateMemory = 32768;
    uint32_t freePrivateMemory = 32768;
    uint32_t tokenFlags = kDefaultFlags;

    std::optional<PinHash> userPin;  // absent: no PIN to compare with
    bool pinNeverSet = false;
    uint32_t minPinLength = 6;
    uint32_t maxPinLength = 16;
    uint8_t maxTries = 6;
    uint8_t remainingTries = 6;
    // The security officer's PIN, with tries of its own; absent: the key has no officer.
    std::optional<PinHash> soPin;
    uint8_t soMaxTries = 6;
    uint8_t soRemainingTries = 6;

    bool quickLogin = false;
    uint16_t pinpadLanguage = 2052;
    uint32_t dualCertMode = 0;  // the answer to parameter 100303

    std::vector<KeyObject> objects;
    uint64_t nextObjectId = 1;

    // Throws StoreError(BadInput) naming the first field out of range.
    void validate() const;
    static bool isValidName(std::string_view name);

    // Counts tries: a wrong PIN takes one, a right one restores maxTries.
    PinResult verifyPin(std::string_view pin);
    // Replaces the PIN after checking the old one (with tries accounting). While the PIN was
    // never set, an empty old PIN is accepted too. A refused old PIN changes nothing else.
    // A new PIN outside minPinLength..maxPinLength throws StoreError(BadInput) first.
    PinResult changePin(std::string_view oldPin, std::string_view newPin);
    // Sets the PIN without the old one (administration); clears never-set, resets tries.
    void resetPin(std::string_view newPin);
    // The officer's PIN: the same rules, its own tries, no never-set state.
    PinResult verifySoPin(std::string_view pin);
    PinResult changeSoPin(std::string_view oldPin, std::string_view newPin);
    void resetSoPin(std::string_view newPin);
    // Marks the PIN as never set: an empty old PIN opens changePin; any PIN kept so far
    // stays valid as the initial PIN.
    void markPinNeverSet();

    // Objects whose attributes match every attribute of the template, in creation order.
    std::vector<uint64_t> findObjects(const AttributeMap& templ) const;
    // Null when absent. The pointer is valid until the objects change.
    const KeyObject* object(uint64_t id) const;
    KeyObject* object(uint64_t id);
    uint64_t createObject(AttributeMap attributes);
    // False when absent.
    bool destroyObject(uint64_t id);

private:
    // Throws StoreError(BadInput) for a PIN outside minPinLength..maxPinLength.
    void requirePinLength(std::string_view pin) const;
};

}  // namespace ukeysim
