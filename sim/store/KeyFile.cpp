/*
 * Turns a VirtualKey into JSON text and back through paired helpers that must stay in step, since
 * a field is read under the name it was written with. Reading is strict: a missing or mistyped
 * field throws, except that the whole soPin block may be absent. Parsing fills a key field by
 * field, validates it at the end and reports any standard exception on the way as Corrupt. Equal
 * keys give equal text, because JSON objects keep their names sorted, and KeyStore compares such
 * texts to detect a change.
 */
#include "sim/store/KeyFile.h"

#include <openssl/crypto.h>

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace {

using nlohmann::json;

std::string toHex(const Bytes& bytes) {
    if (bytes.empty()) {
        return {};
    }
    // Two digits per byte plus the NUL that OpenSSL writes: 3 bytes need 7 characters, length
    // comes back as 7, and the resize keeps the 6 digits.
    std::string out(bytes.size() * 2 + 1, '\0');
    size_t length = 0;
    OPENSSL_buf2hexstr_ex(out.data(), out.size(), &length, bytes.data(), bytes.size(), '\0');
    out.resize(length - 1);
    return out;
}

// Two digits make a byte, so "0a1f" gives 2 bytes. Empty text skips the decoder and gives an empty
// value; an odd number of digits or a character that is not hex is Corrupt.
Bytes fromHex(const std::string& text) {
    Bytes out(text.size() / 2);
    size_t length = 0;
    if (!text.empty() &&
        OPENSSL_hexstr2buf_ex(out.data(), out.size(), &length, text.c_str(), '\0') != 1) {
        throw StoreError(StoreError::Kind::Corrupt, "bad hex value");
    }
    out.resize(length);
    return out;
}

// The type in hex without padding, so 0x80000004 becomes "0x80000004" and 3 becomes "0x3". An
// unsigned long has at most 16 hex digits, which fit the buffer.
std::string typeKey(AttributeType type) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, type, 16).ptr;
    return "0x" + std::string(text, end);
}

AttributeType typeFromKey(const std::string& key) {
    AttributeType type = 0;
    const char* first = key.c_str() + 2;
    const char* last = key.c_str() + key.size();
    // The size test catches a bare "0x", where from_chars would stop at the end without having
    // read a digit. The last test catches trailing text: for "0x3g" parsing stops at the g.
    if (key.size() < 3 || key.compare(0, 2, "0x") != 0 ||
        std::from_chars(first, last, type, 16).ptr != last) {
        throw StoreError(StoreError::Kind::Corrupt, "bad attribute type \"" + key + "\"");
    }
    return type;
}

// Unsigned number that must fit T.
template <typename T>
T number(const json& object, const char* field) {
    const json& node = object.at(field);
    // Negative numbers, fractions and strings fail the type test. The range is compared in 64 bits
    // before the cast, which would wrap: for uint8_t 255 passes, while 256 throws instead of
    // turning into 0.
    if (!node.is_number_unsigned() || node.get<uint64_t>() > std::numeric_limits<T>::max()) {
        throw StoreError(StoreError::Kind::Corrupt, std::string(field) + " is out of range");
    }
    return static_cast<T>(node.get<uint64_t>());
}

json hashToJson(const std::optional<PinHash>& hash) {
    // An absent hash is written as JSON null rather than left out, since the readers demand the
    // field and hashFromJson maps null back to nullopt.
    if (!hash) {
        return nullptr;
    }
    return {{"salt", toHex(hash->salt())},
            {"iterations", hash->iterations()},
            {"pbkdf2Sha256", toHex(hash->hash())}};
}

std::optional<PinHash> hashFromJson(const json& hash) {
    if (hash.is_null()) {
        return std::nullopt;
    }
    return PinHash(fromHex(hash.at("salt").get<std::string>()),
                   number<uint32_t>(hash, "iterations"),
                   fromHex(hash.at("pbkdf2Sha256").get<std::string>()));
}

// The remaining tries are stored with the limit, so tries already used still count when another
// process loads the key.
json pinToJson(const VirtualKey& key) {
    return {{"neverSet", key.pinNeverSet},          {"maxTries", key.maxTries},
            {"remainingTries", key.remainingTries}, {"minLength", key.minPinLength},
            {"maxLength", key.maxPinLength},        {"hash", hashToJson(key.userPin)}};
}

void pinFromJson(const json& pin, VirtualKey& key) {
    key.pinNeverSet = pin.at("neverSet").get<bool>();
    key.maxTries = number<uint8_t>(pin, "maxTries");
    key.remainingTries = number<uint8_t>(pin, "remainingTries");
    key.minPinLength = number<uint32_t>(pin, "minLength");
    key.maxPinLength = number<uint32_t>(pin, "maxLength");
    key.userPin = hashFromJson(pin.at("hash"));
}

json soPinToJson(const VirtualKey& key) {
    return {{"maxTries", key.soMaxTries},
            {"remainingTries", key.soRemainingTries},
            {"hash", hashToJson(key.soPin)}};
}

// Files written before keys had an officer have no "soPin".
void soPinFromJson(const json& root, VirtualKey& key) {
    // The key then keeps the officer values a new VirtualKey starts with, and the next toJson
    // writes them out as a full block.
    if (!root.contains("soPin")) {
        return;
    }
    const json& pin = root.at("soPin");
    key.soMaxTries = number<uint8_t>(pin, "maxTries");
    key.soRemainingTries = number<uint8_t>(pin, "remainingTries");
    key.soPin = hashFromJson(pin.at("hash"));
}

json objectToJson(const KeyObject& object) {
    json attributes = json::object();
    // Internal attributes are written too, so private key material is part of the text and
    // survives a reload.
    for (const auto& [type, value] : object.attributes()) {
        attributes[typeKey(type)] = toHex(value);
    }
    return {{"id", object.id()}, {"attributes", std::move(attributes)}};
}

KeyObject objectFromJson(const json& object) {
    AttributeMap attributes;
    for (const auto& [key, value] : object.at("attributes").items()) {
        attributes[typeFromKey(key)] = fromHex(value.get<std::string>());
    }
    // The id comes from the file and is not numbered anew, which keeps it stable across loads.
    return KeyObject(number<uint64_t>(object, "id"), std::move(attributes));
}

VirtualKey keyFromJson(const json& root) {
    // Checked before the other fields, so a file of another format is reported as that and not as
    // one with a missing field.
    if (number<int>(root, "format") != KeyFile::kFormatVersion) {
        throw StoreError(StoreError::Kind::Corrupt, "unknown format version");
    }
    VirtualKey key;
    key.name = root.at("name").get<std::string>();
    key.serial = root.at("serial").get<std::string>();
    key.label = root.at("label").get<std::string>();
    key.manufacturer = root.at("manufacturer").get<std::string>();
    key.model = root.at("model").get<std::string>();
    const json& memory = root.at("memory");
    key.totalPublicMemory = number<uint32_t>(memory, "totalPublic");
    key.freePublicMemory = number<uint32_t>(memory, "freePublic");
    key.totalPrivateMemory = number<uint32_t>(memory, "totalPrivate");
    key.freePrivateMemory = number<uint32_t>(memory, "freePrivate");
    key.tokenFlags = number<uint32_t>(root, "tokenFlags");
    pinFromJson(root.at("pin"), key);
    soPinFromJson(root, key);
    key.quickLogin = root.at("quickLogin").get<bool>();
    key.pinpadLanguage = number<uint16_t>(root, "pinpadLanguage");
    key.dualCertMode = number<uint32_t>(root, "dualCertMode");
    // Stored because it cannot be derived from the objects: with ids 1 to 3 handed out and object
    // 3 deleted, the highest id plus one would give 3 again, and ids must not be reused.
    key.nextObjectId = number<uint64_t>(root, "nextObjectId");
    for (const json& object : root.at("objects")) {
        key.objects.push_back(objectFromJson(object));
    }
    return key;
}

}  // namespace

std::string KeyFile::toJson(const VirtualKey& key) {
    json objects = json::array();
    for (const KeyObject& object : key.objects) {
        objects.push_back(objectToJson(object));
    }
    const json root = {
        {"format", kFormatVersion},
        {"name", key.name},
        {"serial", key.serial},
        {"label", key.label},
        {"manufacturer", key.manufacturer},
        {"model", key.model},
        {"memory",
         {{"totalPublic", key.totalPublicMemory},
          {"freePublic", key.freePublicMemory},
          {"totalPrivate", key.totalPrivateMemory},
          {"freePrivate", key.freePrivateMemory}}},
        {"tokenFlags", key.tokenFlags},
        {"pin", pinToJson(key)},
        {"soPin", soPinToJson(key)},
        {"quickLogin", key.quickLogin},
        {"pinpadLanguage", key.pinpadLanguage},
        {"dualCertMode", key.dualCertMode},
        {"nextObjectId", key.nextObjectId},
        {"objects", std::move(objects)},
    };
    // One space of indent per level. dump throws when a string is not valid UTF-8.
    return root.dump(1) + "\n";
}

VirtualKey KeyFile::fromJson(std::string_view text, std::string_view source) {
    try {
        VirtualKey key = keyFromJson(json::parse(text));
        // Parsing has checked only types and number widths, so the key as a whole is validated
        // before a caller sees it.
        key.validate();
        return key;
    } catch (const std::exception& e) {
        throw StoreError(StoreError::Kind::Corrupt,
                         std::string(source) + " is damaged: " + e.what());
    }
}

}  // namespace ukeysim
