/*
 * Prints what the store holds and calls nothing on it that changes a key. list and slots cover the
 * whole store, while objects reads one key and prints its objects. The helpers in the unnamed
 * namespace turn raw attribute bytes into names, text or hex, and values that KeyObject marks as
 * internal are replaced by a note.
 */
#include "sim/cli/ListCommands.h"

#include "contract/Pkcs11.h"

#include <iomanip>
#include <map>
#include <sstream>

namespace ukeysim {

namespace {

// Built on the first call and kept for the life of the program, so returning a reference is fine.
const std::map<unsigned long, const char*>& classNames() {
    static const std::map<unsigned long, const char*> names = {
        {CKO_DATA, "CKO_DATA"},
        {CKO_CERTIFICATE, "CKO_CERTIFICATE"},
        {CKO_PUBLIC_KEY, "CKO_PUBLIC_KEY"},
        {CKO_PRIVATE_KEY, "CKO_PRIVATE_KEY"},
        {CKO_SECRET_KEY, "CKO_SECRET_KEY"},
    };
    return names;
}

// Passed to nameOf, which takes a map keyed by unsigned long, so this compiles only while
// AttributeType is that same type.
const std::map<AttributeType, const char*>& attributeNames() {
    static const std::map<AttributeType, const char*> names = {
        {CKA_CLASS, "CKA_CLASS"},
        {CKA_TOKEN, "CKA_TOKEN"},
        {CKA_PRIVATE, "CKA_PRIVATE"},
        {CKA_LABEL, "CKA_LABEL"},
        {CKA_VALUE, "CKA_VALUE"},
        {CKA_CERTIFICATE_TYPE, "CKA_CERTIFICATE_TYPE"},
        {CKA_ISSUER, "CKA_ISSUER"},
        {CKA_SERIAL_NUMBER, "CKA_SERIAL_NUMBER"},
        {CKA_KEY_TYPE, "CKA_KEY_TYPE"},
        {CKA_SUBJECT, "CKA_SUBJECT"},
        {CKA_ID, "CKA_ID"},
        {CKA_SENSITIVE, "CKA_SENSITIVE"},
        {CKA_ENCRYPT, "CKA_ENCRYPT"},
        {CKA_DECRYPT, "CKA_DECRYPT"},
        {CKA_SIGN, "CKA_SIGN"},
        {CKA_VERIFY, "CKA_VERIFY"},
        {CKA_DERIVE, "CKA_DERIVE"},
        {CKA_MODULUS, "CKA_MODULUS"},
        {CKA_MODULUS_BITS, "CKA_MODULUS_BITS"},
        {CKA_PUBLIC_EXPONENT, "CKA_PUBLIC_EXPONENT"},
        {CKA_EXTRACTABLE, "CKA_EXTRACTABLE"},
        {CKA_NEVER_EXTRACTABLE, "CKA_NEVER_EXTRACTABLE"},
        {CKA_ALWAYS_SENSITIVE, "CKA_ALWAYS_SENSITIVE"},
        {CKA_MODIFIABLE, "CKA_MODIFIABLE"},
        {CKA_EC_PARAMS, "CKA_EC_PARAMS"},
        {CKA_EC_POINT, "CKA_EC_POINT"},
        {KeyObject::kVendorByte, "vendor byte (0x80000002)"},
        {KeyObject::kKeySpec, "key spec (0x80000003)"},
        {KeyObject::kContainerName, "container name (0x80000004)"},
        {KeyObject::kVendorNumber, "vendor number (0x80000006)"},
    };
    return names;
}

// Pads to at least eight digits, so 3 gives 0x00000003; a larger value is printed in full, not
// cut.
std::string hexOf(unsigned long value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// An unknown value falls back to its hex form, so vendor-defined classes and attributes still show
// up in the listing.
std::string nameOf(const std::map<unsigned long, const char*>& names, unsigned long value) {
    const auto it = names.find(value);
    return it != names.end() ? it->second : hexOf(value);
}

std::string bytesHex(const Bytes& bytes) {
    std::ostringstream text;
    for (const uint8_t byte : bytes) {
        // The width lasts for one output only, hence it is set for each byte; without it 0x0A
        // would print as "a" and the digits would no longer pair up. The cast keeps the byte from
        // being printed as a character.
        text << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
    }
    return text.str();
}

// Text attributes (names, labels) printed as text when they are printable.
std::string printable(const Bytes* value) {
    if (value == nullptr) {
        return "-";
    }
    std::string text(value->begin(), value->end());
    // Trailing NUL bytes are treated as padding and dropped. One in the middle stays and sends the
    // whole value to the hex form below.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as below
        // 0x20. The cast prevents that, so Chinese labels print as text.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Hex is made from the original bytes, padding included: the bytes 41 0A 00 print as
            // 0x410a00.
            return "0x" + bytesHex(*value);
        }
    }
    return "\"" + text + "\"";
}

}  // namespace

std::vector<Command> ListCommands::commands() {
    return {
        {"list",
         {},
         {},
         "list every key with its slot, serial, PIN state and label",
         "Lists every key of the store. A damaged key file is listed with its error; the\n"
         "other keys are unaffected.\n",
         list},
        {"slots",
         {},
         {},
         "list the plugged keys by slot id",
         "Prints one line per plugged key: slot id and key name.\n",
         slots},
        {"objects",
         {"NAME"},
         {{"attributes", false}},
         "list the objects of a key",
         "Lists the objects on the key NAME: id, class, container, key spec and label.\n"
         "  --attributes   also print every attribute in hex (private key material is never\n"
         "                 printed)\n",
         objects},
    };
}

// The order of the tests decides the word shown. A key marked never set says so even at zero
// tries, and a key without a PIN is "none", not "blocked".
std::string ListCommands::pinState(const VirtualKey& key) {
    if (key.pinNeverSet) {
        return key.userPin ? "never set (initial PIN)" : "never set";
    }
    if (!key.userPin) {
        return "none";
    }
    return key.remainingTries == 0 ? "blocked" : "set";
}

// Widths are minimums, so a name over 16 characters shifts its row but is not cut. Slot 0 stands
// for "not plugged". The serial gets 17 columns, one more than its 16-character limit, which
// supplies the space before "PIN".
void ListCommands::printKey(const VirtualKey& key, uint32_t slotId, std::ostream& out) {
    out << std::left << std::setw(16) << key.name << " slot " << std::setw(3)
        << (slotId == 0 ? std::string("-") : std::to_string(slotId)) << " serial " << std::setw(17)
        << key.serial << "PIN " << pinState(key) << ", tries "
        << static_cast<int>(key.remainingTries) << "/" << static_cast<int>(key.maxTries)
        << ", objects " << key.objects.size() << ", label \"" << key.label << "\"\n";
}

void ListCommands::list(KeyStore& store, const CommandLine&, std::ostream& out) {
    const std::vector<KeyStore::KeyListing> keys = store.listKeys();
    if (keys.empty()) {
        out << "no keys in " << store.path().string() << "\n";
    }
    for (const KeyStore::KeyListing& listing : keys) {
        // A listing without a key carries the error text instead, so one unreadable file takes one
        // row and the loop goes on.
        if (listing.key) {
            printKey(*listing.key, listing.slotId, out);
        } else {
            out << std::left << std::setw(16) << listing.name << " DAMAGED: " << listing.error
                << "\n";
        }
    }
}

void ListCommands::slots(KeyStore& store, const CommandLine&, std::ostream& out) {
    for (const KeyStore::SlotEntry& slot : store.pluggedSlots()) {
        out << slot.slotId << " " << slot.keyName << "\n";
    }
}

void ListCommands::printObject(const KeyObject& object, bool allAttributes, std::ostream& out) {
    // Any of these attributes may be absent, and each has its own placeholder, so an incomplete
    // object still gets its line.
    const std::optional<unsigned long> objectClass = object.getULong(CKA_CLASS);
    const Bytes* keySpec = object.get(KeyObject::kKeySpec);
    out << "object " << object.id() << " "
        << (objectClass ? nameOf(classNames(), *objectClass) : std::string("(no class)"))
        << " container " << printable(object.get(KeyObject::kContainerName)) << " spec "
        << (keySpec && keySpec->size() == 1 ? std::to_string((*keySpec)[0]) : std::string("-"))
        << " label " << printable(object.get(CKA_LABEL)) << "\n";
    if (!allAttributes) {
        return;
    }
    for (const auto& [type, value] : object.attributes()) {
        out << "    " << nameOf(attributeNames(), type) << " = "
            << (KeyObject::isInternal(type) ? "(private key material, not shown)" : bytesHex(value))
            << "\n";
    }
}

void ListCommands::objects(KeyStore& store, const CommandLine& args, std::ostream& out) {
    // The key is read once and every line comes from that copy. A key without objects prints
    // nothing.
    const VirtualKey key = store.readKey(args.positional(0));
    for (const KeyObject& object : key.objects) {
        printObject(object, args.has("attributes"), out);
    }
}

}  // namespace ukeysim
