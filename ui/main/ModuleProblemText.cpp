/*
 * Picks at most one translated message from the state held in s_p11Load. A failed or timed-out
 * initialisation wins, and only without one are the missing function names collected and listed.
 * Each message names the module's path first.
 */
#include "ui/main/ModuleProblemText.h"

#include <QStringList>

#include "contract/XOVLocalized.h"
#include "token/CInsideP11Load.h"
#include "token/ITokenService.h"
#include "token/P11ResultName.h"
#include "ui/common/TokenWords.h"

QString ModuleProblemText::of(const QString& lang) {
    const QString module = QString::fromStdString(ITokenService::Current().ModulePath());
    const auto localized = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    CK_RV answer = CKR_OK;
    switch (s_p11Load.GetProblem(&answer)) {
        case CInsideP11Load::Problem::InitialiseFailed:
            // Both values go in by one call, so a "%2" inside the path is kept as text.
            return localized(XOV_KEY("STR_ID_MODULE_INIT_FAILED"))
                .arg(module, QString::fromStdString(P11ResultName(answer)));
        case CInsideP11Load::Problem::InitialiseTimedOut:
            return localized(XOV_KEY("STR_ID_MODULE_INIT_TIMEOUT"))
                .arg(module)
                .arg(CInsideP11Load::kInitialiseTimeout.count());
        case CInsideP11Load::Problem::None:
            break;
    }
    QStringList missing;
    for (const std::string& name : s_p11Load.MissingEntries()) {
        missing << QString::fromStdString(name);
    }
    // Two missing names A and B are shown as "A, B".
    return missing.isEmpty() ? QString()
                             : localized(XOV_KEY("STR_ID_MODULE_ENTRIES_MISSING"))
                                   .arg(module, missing.join(QStringLiteral(", ")));
}

// Missing entries alone give false here although of() then returns a message; the answer is
// fetched only because GetProblem takes it.
bool ModuleProblemText::moduleUnbound() {
    CK_RV answer = CKR_OK;
    return s_p11Load.GetProblem(&answer) != CInsideP11Load::Problem::None;
}
