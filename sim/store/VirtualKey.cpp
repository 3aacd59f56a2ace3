/*
 * Holds the rules of a virtual key in memory: field limits, PIN checks that count tries, and the
 * object list. Both PINs go through checkPin(), which changes the try counter in place, so a
 * caller must save the key after a wrong PIN as well as after a right one. The PIN changes check
 * the new length, then the old PIN, then call the matching reset. The changing methods do not run
 * validate() themselves.
 */
#include "sim/store/VirtualKey.h"

#include <algorithm>
#include <set>
#include <utility>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace {

// PlugStamp::probe() reads slot files of at most 80 bytes, newline included, so raising this past
// 79 would make keys with longer names look unplugged there.
constexpr size_t kMaxNameLength = 64;
constexpr uint32_t kMaxPinLengthLimit = 64;

[[noreturn]] void badInput(const std::string& message) {
    throw StoreError(StoreError::Kind::BadInput, message);
}

// Length of the UTF-8 sequence led by byte, 0 when it cannot lead one.
size_t sequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only lead overlong forms of
    // ASCII, so none of them may start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Allowed range of the second byte after a lead byte; rules out overlong forms,
// surrogates and code points above U+10FFFF.
std::pair<uint8_t, uint8_t> secondByteRange(uint8_t lead) {
    // For example, E0 80 would begin an overlong form of a code point below U+0800, ED A0 begins
    // the surrogates at U+D800, and F4 90 would begin U+110000.
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {0x80, 0xBF};
    }
}

// Well-formed UTF-8 without control characters, which would reach terminals and dialogs.
bool isUtf8Text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const size_t length = sequenceLength(lead);
        // The bounds test comes before the inner loop reads the continuation bytes: a text that
        // ends in a lone 0xE2 needs 3 bytes, has 1, and is refused.
        if (length == 0 || i + length > text.size() || lead < 0x20 || lead == 0x7F) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<uint8_t>(text[i + k]);
            const auto [low, high] =
                k == 1 ? secondByteRange(lead) : std::pair<uint8_t, uint8_t>{0x80, 0xBF};
            if (byte < low || byte > high) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool isPrintableAscii(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed or not: 0xC3 is -61 or 195.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

void checkText(std::string_view field, std::string_view text, size_t maxBytes) {
    // The limit counts bytes, so a two-byte character uses up two. Empty text passes.
    if (text.size() > maxBytes) {
        badInput(std::string(field) + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    if (!isUtf8Text(text)) {
        badInput(std::string(field) + " is not valid UTF-8 text without control characters");
    }
}

// A PIN check that counts tries: a wrong PIN takes one, a right one restores maxTries.
PinResult checkPin(const std::optional<PinHash>& hash, uint8_t maxTries, uint8_t& remainingTries,
                   std::string_view pin) {
    if (!hash) {
        return {PinResult::Status::NotSet, remainingTries};
    }
    if (remainingTries == 0) {
        return {PinResult::Status::Blocked, 0};
    }
    if (hash->matches(pin)) {
        remainingTries = maxTries;
        return {PinResult::Status::Ok, remainingTries};
    }
    // Cannot wrap below zero, as 0 returned Blocked above. A wrong PIN on the last try gives Wrong
    // with 0 left, and the next call gives Blocked even for the right PIN.
    --remainingTries;
    return {PinResult::Status::Wrong, remainingTries};
}

}  // namespace

bool VirtualKey::isValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

void VirtualKey::validate() const {
    if (!isValidName(name)) {
        badInput("key name must be 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'");
    }
    if (serial.empty() || serial.size() > kSerialLength || !isPrintableAscii(serial)) {
        badInput("serial number must be 1 to 16 printable ASCII characters without spaces");
    }
    checkText("label", label, kMaxLabelBytes);
    checkText("manufacturer", manufacturer, kMaxManufacturerBytes);
    checkText("model", model, kMaxModelBytes);
    if (freePublicMemory > totalPublicMemory || freePrivateMemory > totalPrivateMemory) {
        badInput("free memory exceeds total memory");
    }
    for (const auto& [remaining, maximum] :
         {std::pair{remainingTries, maxTries}, std::pair{soRemainingTries, soMaxTries}}) {
        if (maximum < 1 || maximum > kMaxTriesLimit || remaining > maximum) {
            badInput("tries must satisfy 0 <= remaining <= maximum, 1 <= maximum <= 15");
        }
    }
    if (minPinLength < 1 || minPinLength > maxPinLength || maxPinLength > kMaxPinLengthLimit) {
        badInput("PIN lengths must satisfy 1 <= minimum <= maximum <= 64");
    }
    std::set<uint64_t> ids;
    for (const KeyObject& o : objects) {
        // With nextObjectId 4, ids 1 and 3 pass, while 4 or a second 3 fails. Staying below the
        // next id ensures that createObject() does not hand out an id already in use.
        if (o.id() == 0 || o.id() >= nextObjectId || !ids.insert(o.id()).second) {
            badInput("object ids must be unique, non-zero and below the next id");
        }
    }
}

void VirtualKey::requirePinLength(std::string_view pin) const {
    if (pin.size() < minPinLength || pin.size() > maxPinLength) {
        badInput("PIN must have " + std::to_string(minPinLength) + " to " +
                 std::to_string(maxPinLength) + " characters");
    }
}

PinResult VirtualKey::verifyPin(std::string_view pin) {
    return checkPin(userPin, maxTries, remainingTries, pin);
}

PinResult VirtualKey::changePin(std::string_view oldPin, std::string_view newPin) {
    // Checked before the old PIN, so that a new PIN of bad length costs no try.
    requirePinLength(newPin);
    // An empty old PIN is let through just while pinNeverSet holds, and resetPin() clears that. A
    // non-empty old PIN is verified and counted even then.
    if (!(pinNeverSet && oldPin.empty())) {
        const PinResult check = verifyPin(oldPin);
        if (check.status != PinResult::Status::Ok) {
            return check;
        }
    }
    resetPin(newPin);
    return {PinResult::Status::Ok, remainingTries};
}

void VirtualKey::resetPin(std::string_view newPin) {
    requirePinLength(newPin);
    // Hashing can throw, so it comes before the flag and counter changes; a failure leaves the key
    // as it was.
    userPin = PinHash::make(newPin);
    pinNeverSet = false;
    // No old PIN is asked for here, so a call also unblocks a PIN that has run out of tries.
    remainingTries = maxTries;
    // A changed PIN is no longer the one the user was asked to replace.
    tokenFlags &= ~kFlagUserPinToBeChanged;
}

PinResult VirtualKey::verifySoPin(std::string_view pin) {
    return checkPin(soPin, soMaxTries, soRemainingTries, pin);
}

PinResult VirtualKey::changeSoPin(std::string_view oldPin, std::string_view newPin) {
    requirePinLength(newPin);
    // There is no first-time exception as in changePin(): a key without an officer PIN returns
    // NotSet and stays unchanged.
    const PinResult check = verifySoPin(oldPin);
    if (check.status == PinResult::Status::Ok) {
        resetSoPin(newPin);
    }
    return check;
}

void VirtualKey::resetSoPin(std::string_view newPin) {
    requirePinLength(newPin);
    soPin = PinHash::make(newPin);
    soRemainingTries = soMaxTries;
}

void VirtualKey::markPinNeverSet() {
    // Leaves userPin and the tries alone; its effect is that changePin() accepts an empty old PIN
    // and TokenFlags reports the PIN as to be changed.
    pinNeverSet = true;
}

std::vector<uint64_t> VirtualKey::findObjects(const AttributeMap& templ) const {
    std::vector<uint64_t> found;
    for (const KeyObject& o : objects) {
        if (o.matches(templ)) {
            found.push_back(o.id());
        }
    }
    return found;
}

const KeyObject* VirtualKey::object(uint64_t id) const {
    const auto it = std::find_if(objects.begin(), objects.end(),
                                 [id](const KeyObject& o) { return o.id() == id; });
    // The pointer leads into objects, so do not keep it across createObject() or destroyObject().
    return it == objects.end() ? nullptr : &*it;
}

KeyObject* VirtualKey::object(uint64_t id) {
    // Casting const away is valid because this overload runs on a non-const key.
    return const_cast<KeyObject*>(std::as_const(*this).object(id));
}

uint64_t VirtualKey::createObject(AttributeMap attributes) {
    // Ids are not reused: after 1 and 2 are created and 2 is destroyed, the next object gets 3, so
    // an old id cannot come to mean a new object.
    const uint64_t id = nextObjectId++;
    objects.emplace_back(id, std::move(attributes));
    return id;
}

bool VirtualKey::destroyObject(uint64_t id) {
    // An unknown id erases nothing and gives false.
    return std::erase_if(objects, [id](const KeyObject& o) { return o.id() == id; }) > 0;
}

}  // namespace ukeysim
