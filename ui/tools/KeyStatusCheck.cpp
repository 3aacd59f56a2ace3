/*
 * Turns a snapshot of one key into a list of findings in a fixed order: connection, PIN,
 * certificates, shared labels, key pairs. The static check makes a short-lived object that carries
 * the language and the growing list, and each step appends to that list. A key that does not
 * answer gets the connection finding alone. Texts are looked up while findings are added, so the
 * result is ready to show and tied to one language.
 */
#include "ui/tools/KeyStatusCheck.h"

#include <map>

#include "cert/CertDisplayFields.h"
#include "cert/CertValidity.h"
#include "cert/X509Ptr.h"
#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "token/ITokenService.h"
#include "ui/common/CertValidityMark.h"
#include "ui/common/PinTriesText.h"
#include "ui/common/TokenWords.h"

namespace {

// Tries at or below this count are worth a warning.
constexpr uint8_t kFewTries = 2;

}  // namespace

std::vector<KeyStatusCheck::Finding> KeyStatusCheck::check(const KeyState& key, std::time_t now,
                                                           int warningDays, const QString& lang) {
    KeyStatusCheck check(lang);
    // Without an answer the rest of the state may be older than the key's present one, so nothing
    // is judged from it.
    if (!key.answers) {
        check.add(Level::Problem, XOV_KEY("KeyCheck_Item_Connection"),
                  check.text(XOV_KEY("KeyCheck_No_Answer")), XOV_KEY("KeyCheck_No_Answer_Do"));
        return check.m_findings;
    }
    check.add(Level::Ok, XOV_KEY("KeyCheck_Item_Connection"),
              check.text(XOV_KEY("KeyCheck_Answers")), XOV_KEY("KeyCheck_Nothing_To_Do"));
    check.checkPin(key.config);
    if (key.certificates.empty()) {
        check.add(Level::Warning, XOV_KEY("KeyCheck_Item_Certs"),
                  check.text(XOV_KEY("KeyCheck_No_Certs")), XOV_KEY("KeyCheck_No_Certs_Do"));
    }
    for (const QByteArray& der : key.certificates) {
        check.checkCertificate(der, now, warningDays);
    }
    check.checkLabels(key.certificateLabels);
    if (key.keyPairsWithoutCertificate) {
        check.add(Level::Warning, XOV_KEY("KeyCheck_Item_KeyPairs"),
                  check.text(XOV_KEY("KeyCheck_Key_Pairs")), XOV_KEY("KeyCheck_Key_Pairs_Do"));
    }
    return check.m_findings;
}

QString KeyStatusCheck::text(const char* key) const {
    return TokenWords::localizedStringForKey(QLatin1String(key), m_lang);
}

void KeyStatusCheck::add(Level level, const char* itemKey, const QString& finding,
                         const char* adviceKey) {
    // The item and the advice come as keys and are looked up here, while the finding comes as
    // finished text because it may already have numbers or names filled in.
    m_findings.push_back({level, text(itemKey), finding, text(adviceKey)});
}

void KeyStatusCheck::checkPin(const _S_DEV_CONFIG& config) {
    const char* item = XOV_KEY("KeyCheck_Item_Pin");
    const uint8_t tries = config.userPinAttr.bRemainTries;
    // Tested before the tries, so a PIN that was never set is reported as such even when its tries
    // read 0, and not as blocked.
    if (config.userPinAttr.bNeverSet == 1) {
        add(Level::Warning, item, text(XOV_KEY("KeyCheck_Pin_Never_Set")),
            XOV_KEY("KeyCheck_Pin_Never_Set_Do"));
        return;
    }
    // The advice depends on the officer's PIN: it can unblock the user's PIN only if it was set
    // and has tries left itself.
    if (tries == 0) {
        const bool officerCanUnblock =
            config.soPinAttr.bNeverSet != 1 && config.soPinAttr.bRemainTries > 0;
        add(Level::Problem, item, text(XOV_KEY("KeyCheck_Pin_Blocked")),
            officerCanUnblock ? XOV_KEY("KeyCheck_Pin_Blocked_Unblock")
                              : XOV_KEY("KeyCheck_Pin_Blocked_Bank"));
        return;
    }
    // Few tries and a due PIN change do not exclude each other. With 2 known tries and the flag
    // set, both warnings are added; the Ok finding needs both to be false.
    const bool mustChange = (config.appInfoRW.p11Info.flags & CKF_USER_PIN_TO_BE_CHANGED) != 0;
    // `tries` is a real count only when countKnown says so; otherwise it stands for what the
    // token's flags tell, and PinTriesText decides what is few.
    const bool few = PinTriesText::countKnown() ? tries <= kFewTries : PinTriesText::isFew(tries);
    if (few) {
        add(Level::Warning, item, triesFinding(tries), XOV_KEY("KeyCheck_Pin_Few_Do"));
    }
    if (mustChange) {
        add(Level::Warning, item, text(XOV_KEY("KeyCheck_Pin_Must_Change")),
            XOV_KEY("KeyCheck_Pin_Must_Change_Do"));
    }
    if (!few && !mustChange) {
        add(Level::Ok, item, triesFinding(tries), XOV_KEY("KeyCheck_Nothing_To_Do"));
    }
}

// The tries of a PIN that is set and not blocked: the count, or what the token's flags say.
QString KeyStatusCheck::triesFinding(uint8_t tries) const {
    // The limit has to be the one checkPin uses, or the wording and the level would disagree: 2
    // tries give the "few" text with a warning, 3 the plain text with Ok.
    if (PinTriesText::countKnown()) {
        return text(tries <= kFewTries ? XOV_KEY("KeyCheck_Pin_Few")
                                       : XOV_KEY("KeyCheck_Pin_Tries"))
            .arg(tries);
    }
    // Without a count the values are marks and not numbers to print. 0 does not get here, as
    // checkPin has already reported it as blocked.
    switch (tries) {
        case 1:
            return text(XOV_KEY("KeyCheck_Pin_Last_Try"));
        case ITokenService::kTriesFew:
            return text(XOV_KEY("KeyCheck_Pin_Few_Tries"));
        default:
            return text(XOV_KEY("KeyCheck_Pin_Not_Reported"));
    }
}

void KeyStatusCheck::checkLabels(const std::vector<std::string>& labels) {
    // Counting by label gives one warning for each shared label, however many certificates share
    // it: "a", "b", "a" leads to a single finding with the count 2. Labels are compared byte for
    // byte, and empty ones count as equal too.
    std::map<std::string, int> counts;
    for (const std::string& label : labels) {
        ++counts[label];
    }
    for (const auto& [label, count] : counts) {
        if (count > 1) {
            // The label is filled in last because it is free text: a "%1" inside it would
            // otherwise be taken for a place to put the count.
            add(Level::Warning, XOV_KEY("KeyCheck_Item_Labels"),
                text(XOV_KEY("KeyCheck_Labels_Shared")).arg(count).arg(QString::fromUtf8(label)),
                XOV_KEY("KeyCheck_Labels_Shared_Do"));
        }
    }
}

void KeyStatusCheck::checkCertificate(const QByteArray& der, std::time_t now, int warningDays) {
    // `cert` may be null when the bytes do not decode, and it is passed on without a test, so the
    // helpers called below have to accept null. The result is then expected in the Unknown case.
    const X509Ptr cert(CertDisplayFields::parseCertData(
        reinterpret_cast<const unsigned char*>(der.constData()), static_cast<int>(der.size())));
    const CertValidity validity = CertValidity::of(cert.get(), now, warningDays);
    const QString item =
        text(XOV_KEY("KeyCheck_Item_Cert")).arg(CertDisplayFields::getCN(cert.get()));
    const QString endTime = CertDisplayFields::getEndTime(cert.get());
    // Appends directly and not through add, which would look up the item as a key; here the item
    // is already finished text with the certificate's name in it.
    const auto verdict = [&](Level level, const QString& finding, const char* adviceKey) {
        m_findings.push_back({level, item, finding, text(adviceKey)});
    };
    switch (validity.status()) {
        case CertValidity::Status::Valid:
            verdict(Level::Ok, text(XOV_KEY("KeyCheck_Cert_Valid")).arg(endTime),
                    XOV_KEY("KeyCheck_Nothing_To_Do"));
            break;
        case CertValidity::Status::Expiring:
            // Both values go in with a single arg call, so a percent sign in the first is not
            // taken for the place of the second.
            verdict(Level::Warning,
                    text(XOV_KEY("KeyCheck_Cert_Expiring"))
                        .arg(CertValidityMark::remainingText(validity.spokenDaysLeft(), m_lang),
                             endTime),
                    XOV_KEY("KeyCheck_Cert_Expiring_Do"));
            break;
        case CertValidity::Status::NotYetValid:
            // The only case that shows the start of the validity, since that is the date the user
            // has to wait for.
            verdict(Level::Warning,
                    text(XOV_KEY("KeyCheck_Cert_Not_Yet_Valid"))
                        .arg(CertDisplayFields::getStartTime(cert.get())),
                    XOV_KEY("KeyCheck_Cert_Not_Yet_Valid_Do"));
            break;
        case CertValidity::Status::Expired:
            verdict(Level::Problem, text(XOV_KEY("KeyCheck_Cert_Expired")).arg(endTime),
                    XOV_KEY("KeyCheck_Cert_Expired_Do"));
            break;
        case CertValidity::Status::Unknown:
            // A certificate that cannot be read gets the same advice as an expired one.
            verdict(Level::Problem, text(XOV_KEY("Certificate_Unreadable")),
                    XOV_KEY("KeyCheck_Cert_Expired_Do"));
            break;
    }
}
