/*
 * Writes the report from top to bottom into one text stream: the environment, then the module with
 * its slots, then the keys with their certificates. The module section asks the PKCS#11 module at
 * that moment, while the key section takes what the given key list already holds, so the two can
 * differ when a key was just plugged or pulled. A part that cannot be read becomes a line of its
 * own and the report goes on. Without a usable module the slots are missing, but the keys still
 * follow.
 */
#include "ui/tools/DiagnosticsReport.h"

#include <openssl/crypto.h>

#include <QDateTime>
#include <QTextStream>

#include <memory>
#include <vector>

#include "BuildConfig.h"
#include "cert/CertDisplayFields.h"
#include "cert/CertValidity.h"
#include "contract/Pkcs11.h"
#include "token/CInsideP11Load.h"
#include "token/CMivraTokenList.h"
#include "token/ITokenService.h"
#include "token/P11ResultName.h"
#include "ui/common/PinTriesText.h"
#include "ui/tools/SystemEnvironment.h"

namespace {

// More slotIDs than any machine has; a module answering more is cut here.
constexpr CK_ULONG kMaxSlots = 64;

// A blank-padded text field of a fixed size, read within its size.
template <size_t N>
QString field(const CK_UTF8CHAR (&bytes)[N]) {
    // PKCS#11 pads these fields with blanks and ends them with no zero byte, so the length has to
    // come from the array's type.
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(N))
        .trimmed();
}

// For the fields of the key's own configuration, which may end in a zero byte. The text stops at
// the first zero, so the four bytes "AB", 0, 0 give "AB"; a field filled to its last byte has no
// zero and is taken whole.
QString field(const uint8_t* bytes, size_t size) {
    QByteArray text(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    text.truncate(text.indexOf('\0') >= 0 ? text.indexOf('\0') : text.size());
    return QString::fromUtf8(text).trimmed();
}

// The parts are printed as plain numbers: major 2 with minor 40 gives "2.40".
QString version(const CK_VERSION& v) {
    return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString validityNote(const CertValidity& validity) {
    switch (validity.status()) {
        case CertValidity::Status::Expired:
            return QStringLiteral("EXPIRED");
        case CertValidity::Status::NotYetValid:
            return QStringLiteral("NOT YET VALID, %1 days until it ends").arg(validity.daysLeft());
        case CertValidity::Status::Expiring:
            return QStringLiteral("expires soon, %1 days left").arg(validity.daysLeft());
        case CertValidity::Status::Valid:
            return QStringLiteral("%1 days left").arg(validity.daysLeft());
        // Takes in Status::Unknown, for which there are no days to count.
        default:
            return QStringLiteral("dates unreadable");
    }
}

// A token that was never initialised is no key yet.
const char* tokenState(CK_FUNCTION_LIST_PTR p11, CK_SLOT_ID slot, const CK_SLOT_INFO& info) {
    // The flag is looked at first because an empty slot has no token information to give; asking
    // for it would only bring an error.
    if ((info.flags & CKF_TOKEN_PRESENT) == 0) {
        return "empty";
    }
    CK_TOKEN_INFO token{};
    if (p11->C_GetTokenInfo(slot, &token) != CKR_OK) {
        return "token present, not readable";
    }
    return (token.flags & CKF_TOKEN_INITIALIZED) != 0 ? "key present" : "token not initialised";
}

void writeSlot(QTextStream& out, CK_FUNCTION_LIST_PTR p11, CK_SLOT_ID slot) {
    CK_SLOT_INFO info{};
    // A slot that fails costs only its own line; the caller goes on with the next slot.
    if (p11->C_GetSlotInfo(slot, &info) != CKR_OK) {
        out << "  Slot " << slot << ": no information\n";
        return;
    }
    out << "  Slot " << slot << ": " << field(info.slotDescription) << " ("
        << tokenState(p11, slot, info) << ")\n";
}

}  // namespace

// The same `now` dates the report and judges the certificates, so the days left always match the
// creation time printed at the top.
QString DiagnosticsReport::make(const CMivraTokenList* keys, std::time_t now) {
    QString report;
    QTextStream out(&report);
    writeEnvironment(out, now);
    writeModule(out);
    writeKeys(out, keys, now);
    // The stream writes into `report` through a pointer, so what it may still hold has to be in
    // the string before that is returned.
    out.flush();
    return report;
}

void DiagnosticsReport::writeEnvironment(QTextStream& out, std::time_t now) {
    // An empty name means that no browser was found. With an empty version, the trim below drops
    // the blank that would be left after the name.
    const SystemEnvironment::Browser browser = SystemEnvironment::GetBroswerVersion();
    // The time is written in UTC, so reports from different time zones can be compared: a `now` of
    // 0 gives 1970-01-01T00:00:00Z.
    out << "UKey tool diagnostics report\n"
        << "Created: " << QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate) << '\n'
        << "Tool version: " << buildconfig::kVersion << '\n'
        << "Qt version: " << qVersion() << '\n'
        << "OpenSSL version: " << OpenSSL_version(OPENSSL_VERSION) << '\n'
        << "Operating system: " << SystemEnvironment::GetSystemsVersion() << '\n'
        << "Web browser: "
        << (browser.name.isEmpty()
                ? QStringLiteral("not found")
                : QStringLiteral("%1 %2").arg(browser.name, browser.version).trimmed())
        << '\n';
}

std::string DiagnosticsReport::loadProblem() {
    CK_RV answer = CKR_OK;
    // GetProblem hands back the kind of problem and, through `answer`, the module's return value.
    // Only the InitialiseFailed text uses that value; for a timeout the limit is printed instead.
    switch (s_p11Load.GetProblem(&answer)) {
        case CInsideP11Load::Problem::InitialiseFailed:
            return ": C_Initialize answered " + P11ResultName(answer);
        case CInsideP11Load::Problem::InitialiseTimedOut:
            return ": C_Initialize did not answer within " +
                   std::to_string(CInsideP11Load::kInitialiseTimeout.count()) + " s";
        case CInsideP11Load::Problem::None:
            break;
    }
    return std::string();
}

void DiagnosticsReport::writeModule(QTextStream& out) {
    const ITokenService& service = ITokenService::Current();
    const std::string modulePath = service.ModulePath();
    out << "\nToken service: " << QString::fromStdString(service.Name()) << '\n'
        << "PKCS#11 module: " << QString::fromStdString(modulePath) << '\n';
    // Never waits for a binding under way: a module that hangs in C_Initialize would hold
    // the window that asks for the report.
    CK_FUNCTION_LIST_PTR p11 = s_p11Load.InitUnlessBinding(modulePath.c_str());
    CK_INFO info{};
    // The null test has to come first, since the function list is what C_GetInfo is called
    // through.
    if (p11 == nullptr || p11->C_GetInfo(&info) != CKR_OK) {
        out << "  not loaded" << QString::fromStdString(loadProblem()) << '\n';
        return;
    }
    out << "  Library: " << field(info.libraryDescription) << ", version "
        << version(info.libraryVersion) << '\n'
        << "  Manufacturer: " << field(info.manufacturerID) << '\n'
        << "  Cryptoki version: " << version(info.cryptokiVersion) << '\n';
    // The usual PKCS#11 pair of calls: the first, with a null list, asks only for the number of
    // slots, the second fills the list. CK_FALSE asks for slots without a token too, so an empty
    // reader shows up as "empty".
    CK_ULONG count = 0;
    if (p11->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK) {
        out << "  Slots: not listed\n";
        return;
    }
    std::vector<CK_SLOT_ID> slotIDs(std::min(count, kMaxSlots));
    count = slotIDs.size();
    // `count` goes in as the room in the buffer and comes back as the number of slots. If the call
    // fails, for instance because a slot was added in between and the buffer is now too small, no
    // slots are listed.
    if (p11->C_GetSlotList(CK_FALSE, slotIDs.data(), &count) != CKR_OK) {
        count = 0;
    }
    // For an empty vector data() may be null, which turns the second call into another count.
    // Holding the result to the vector's size then keeps resize from adding slot IDs that the
    // module never gave.
    slotIDs.resize(std::min<CK_ULONG>(count, slotIDs.size()));
    out << "  Slots: " << slotIDs.size() << '\n';
    for (const CK_SLOT_ID slot : slotIDs) {
        writeSlot(out, p11, slot);
    }
}

void DiagnosticsReport::writeKeys(QTextStream& out, const CMivraTokenList* keys, std::time_t now) {
    // No list and an empty list both print 0; the return below is what keeps a null list from
    // being read.
    const uint64_t count = keys != nullptr ? keys->GetCount() : 0;
    out << "\nPlugged keys: " << count << '\n';
    if (keys == nullptr) {
        return;
    }
    // Faults come before the keys, so a key that could not be read is still mentioned although it
    // has no section below. A slotID of 0 marks a fault of the slot list as a whole.
    for (const CMivraTokenList::Fault& fault : keys->GetFaults()) {
        // The error is padded to eight hexadecimal digits: 0xE0 prints as 0x000000E0. toUpper
        // works on the digits alone, since the "0x" is written separately.
        out << (fault.slotID == 0 ? QStringLiteral("Slot list: not given")
                                  : QStringLiteral("Key in slot %1: not read")
                                        .arg(s_p11Load.ModuleSlot(fault.slotID)))
            << ", token service error 0x"
            << QStringLiteral("%1").arg(fault.result, 8, 16, QLatin1Char('0')).toUpper() << '\n';
    }
    for (const CMivraTokenItem& key : *keys) {
        writeKey(out, key, now);
    }
}

void DiagnosticsReport::writeKey(QTextStream& out, const CMivraTokenItem& key, std::time_t now) {
    // The token information is used without a null test, so each key in the list must have it.
    // These are references into the key's data, which therefore has to stay alive until the
    // section is written.
    const CMivraTokenInfo& info = *key.GetTokenInfo();
    const _S_DEV_CONFIG& config = info.m_devConfig;
    // Whether the PIN was ever set and whether tries remain are separate values, so ", BLOCKED"
    // can follow either "set" or "never set". PinTriesText gets a fixed language here and not the
    // window's, to keep the line in the report's English.
    const _TOKEN_PINATTR& pin = config.userPinAttr;
    // Under the module's own slot number, as the slot list above names it.
    out << "\nKey in slot " << s_p11Load.ModuleSlot(key.GetSlotID()) << '\n'
        << "  Serial number: " << field(config.appInfoRW.p11Info.serialNumber, 16) << '\n'
        << "  Label: " << field(config.appInfoRW.p11Info.label, 32) << '\n'
        << "  PIN: " << (pin.bNeverSet == 1 ? "never set" : "set")
        << (pin.bRemainTries == 0 ? ", BLOCKED" : "") << '\n'
        << "  PIN attempts left: " << PinTriesText::of(pin.bRemainTries, QStringLiteral("1033"))
        << '\n'
        << "  PIN must be changed: "
        << yesNo((config.appInfoRW.p11Info.flags & CKF_USER_PIN_TO_BE_CHANGED) != 0) << '\n'
        << "  Needs clearing: " << yesNo(info.m_bNeedClear) << '\n'
        << "  Quick login: " << (config.appInfoRW.config.bQuickLogin != 0 ? "on" : "off") << '\n';
    writeCertificates(out, key, now);
}

void DiagnosticsReport::writeCertificates(QTextStream& out, const CMivraTokenItem& key,
                                          std::time_t now) {
    out << "  Certificates: " << key.GetValidCertCount() << '\n';
    // Read once before the loop, so that every certificate of the key is judged by the same limit.
    const int warningDays = CertValidity::warningDays();
    // Positions count from 1. The number printed is the position on the key, not a running count,
    // so it can have gaps: with positions 1 and 3 valid and 2 not, the lines start with "1." and
    // "3.".
    for (uint32_t i = 1; i <= key.GetCertNum(); ++i) {
        const CMivraCertItem* cert = key.GetCertItem(i);
        if (cert == nullptr || cert->m_bValid == 0) {
            continue;
        }
        // The decoded certificate is owned here and freed at the end of each round, also when the
        // round is cut short by `continue`.
        const std::unique_ptr<X509, decltype(&X509_free)> decoded(
            CertDisplayFields::parseCertData(cert->m_pCert.get(),
                                             static_cast<int>(cert->m_certLen)),
            &X509_free);
        const X509* x509 = decoded.get();
        // A certificate that does not decode is listed with its size and not dropped, so a help
        // desk sees that it is there. The calls below thus get a decoded certificate and never
        // null.
        if (x509 == nullptr) {
            out << "    " << i << ". Cannot be read (" << cert->m_certLen << " bytes)\n";
            continue;
        }
        out << "    " << i << ". Subject: " << CertDisplayFields::getSubject(x509) << '\n'
            << "       Issuer: " << CertDisplayFields::getIssuer(x509) << '\n'
            << "       Valid from " << CertDisplayFields::getStartTime(x509) << " to "
            << CertDisplayFields::getEndTime(x509) << " ("
            << validityNote(CertValidity::of(x509, now, warningDays)) << ")\n";
    }
}
