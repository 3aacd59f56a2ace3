/*
 * Finds out whether the browsers, p11-kit and the key are ready for web login, and runs the set-up
 * that registers the module. Browser work is done by a helper process, one at a time, whose JSON
 * lines parse turns into results; the p11-kit and mechanism questions are answered by a task on
 * m_queue. Both report through changed, and rows, setUpText and reportText turn the stored answers
 * into text. A finished set-up starts a new check, so m_browsers holds only what a check found.
 * setProgram must come first, since no process runs without a path.
 */
#include "ui/tools/WebLoginCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <array>

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "host/P11KitModules.h"
#include "token/CInsideP11Load.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"

namespace {

using Outcome = BrowserSetup::Outcome;

// The answer of a set-up process is one short line per database.
constexpr qsizetype kMaxOutputBytes = 256 * 1024;
// This limit and the two below bound what is kept from the helper's output and what is allocated
// for counts that the module reports.
constexpr size_t kMaxResults = 128;
constexpr CK_ULONG kMaxSlots = 64;
constexpr CK_ULONG kMaxMechanisms = 1024;
// TLS 1.3 signs its handshake with RSA-PSS or ECDSA and not with the older PKCS #1 v1.5 padding,
// so a key that offers just CKM_RSA_PKCS does not qualify.
constexpr std::array<CK_MECHANISM_TYPE, 8> kTls13Mechanisms = {
    CKM_RSA_PKCS_PSS, CKM_SHA256_RSA_PKCS_PSS, CKM_SHA384_RSA_PKCS_PSS, CKM_SHA512_RSA_PKCS_PSS,
    CKM_ECDSA,        CKM_ECDSA_SHA256,        CKM_ECDSA_SHA384,        CKM_ECDSA_SHA512,
};

// One path for all objects of the class, returned by reference so that setProgram can assign it.
// As a local static it is constructed on first use, whatever the order in which other statics are
// set up.
QString& program() {
    static QString path;
    return path;
}

// Text keys of what a database's outcome tells the user.
const char* outcomeKey(Outcome outcome) {
    // There is no default case, so a compiler can point out an outcome added later. Failed, and a
    // value outside the enum, reach the return below.
    switch (outcome) {
        case Outcome::Added:
        case Outcome::Updated:
            return XOV_KEY("WebLogin_Added");
        case Outcome::AlreadyThere:
            return XOV_KEY("WebLogin_Already_There");
        case Outcome::Removed:
            return XOV_KEY("WebLogin_Removed");
        case Outcome::NotThere:
            return XOV_KEY("WebLogin_Not_There");
        case Outcome::Registered:
            return XOV_KEY("WebLogin_Ready");
        case Outcome::NotRegistered:
            return XOV_KEY("WebLogin_Not_Ready");
        case Outcome::Missing:
            return XOV_KEY("WebLogin_Missing");
        case Outcome::Locked:
            return XOV_KEY("WebLogin_Locked");
        case Outcome::Damaged:
            return XOV_KEY("WebLogin_Damaged");
        case Outcome::ReadOnly:
            return XOV_KEY("WebLogin_Read_Only");
        case Outcome::Failed:
            break;
    }
    return XOV_KEY("WebLogin_Failed");
}

QString text(const char* key, const QString& lang) {
    return TokenWords::localizedStringForKey(QLatin1String(key), lang);
}

// Asks twice, as PKCS #11 expects: first with a null buffer for the count, then for the list
// itself. An error in either call counts as no mechanism.
bool hasTls13Mechanism(CK_FUNCTION_LIST_PTR p11, CK_SLOT_ID slot) {
    CK_ULONG count = 0;
    if (p11->C_GetMechanismList(slot, nullptr, &count) != CKR_OK) {
        return false;
    }
    std::vector<CK_MECHANISM_TYPE> mechanisms(std::min(count, kMaxMechanisms));
    // In the second call count goes in as the room in the buffer and comes out as the number
    // written.
    count = mechanisms.size();
    if (p11->C_GetMechanismList(slot, mechanisms.data(), &count) != CKR_OK) {
        return false;
    }
    // The count may have shrunk since the first call; the minimum keeps a larger answer from
    // adding zero entries that the module never wrote.
    mechanisms.resize(std::min<CK_ULONG>(count, mechanisms.size()));
    return std::any_of(mechanisms.begin(), mechanisms.end(), [](CK_MECHANISM_TYPE mechanism) {
        return std::find(kTls13Mechanisms.begin(), kTls13Mechanisms.end(), mechanism) !=
               kTls13Mechanisms.end();
    });
}

}  // namespace

void WebLoginCheck::setProgram(const QString& path) {
    program() = path;
}

WebLoginCheck::WebLoginCheck(QObject* parent) : QObject(parent) {}

// Disconnecting comes first, because the end of the killed process would otherwise call finished()
// on an object under destruction. The wait lets the process end before its QProcess, a child of
// this object, is deleted.
WebLoginCheck::~WebLoginCheck() {
    if (m_process != nullptr) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished();
    }
}

// The module is named by its path when the service is a standard one, and by the word maker
// otherwise.
QStringList WebLoginCheck::arguments(BrowserSetup::Action action) {
    const ITokenService& service = ITokenService::Current();
    const char* option = action == BrowserSetup::Action::Add      ? "--setup-browsers"
                         : action == BrowserSetup::Action::Remove ? "--remove-browsers"
                                                                  : "--check-browsers";
    return {QLatin1String(option), QStringLiteral("--json"), QStringLiteral("--module"),
            service.IsStandard() ? QString::fromStdString(service.ModulePath())
                                 : QStringLiteral("maker")};
}

// Blocks the calling thread. The list is empty without a program path, when the process cannot
// start and when the time is up; output written before a timeout is thrown away. The exit status
// is not looked at.
std::vector<BrowserSetup::Result> WebLoginCheck::runAndWait(BrowserSetup::Action action,
                                                            int timeoutMs) {
    if (program().isEmpty()) {
        return {};
    }
    QProcess process;
    process.start(program(), arguments(action), QIODevice::ReadOnly);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Reaps the killed process before the local QProcess goes out of scope.
        process.waitForFinished();
        return {};
    }
    return parse(process.readAllStandardOutput().left(kMaxOutputBytes));
}

void WebLoginCheck::check() {
    checkModule();
    start(BrowserSetup::Action::Check);
}

// Works out both answers in the task as local values and writes the fields only in the queued call
// on this object's thread, so readers there need no lock. Until then the signing state is Unknown,
// while the p11-kit answer keeps its former value.
void WebLoginCheck::checkModule() {
    m_tls13 = Tls13::Unknown;
    m_queue.async([this] {
        const bool p11Kit = p11KitLists();
        const Tls13 signing = tls13();
        QMetaObject::invokeMethod(
            this,
            [this, p11Kit, signing] {
                m_p11Kit = p11Kit;
                m_tls13 = signing;
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

void WebLoginCheck::setUp() {
    start(BrowserSetup::Action::Add);
}

bool WebLoginCheck::isRunning() const {
    return m_process != nullptr;
}

// A request made while another process runs is not remembered: the call only emits changed, so
// callers look at isRunning first.
void WebLoginCheck::start(BrowserSetup::Action action) {
    if (program().isEmpty() || m_process != nullptr) {
        emit changed();
        return;
    }
    // finished() reads this to tell a check from a set-up, so it is set before the process starts.
    m_running = action;
    m_process = new QProcess(this);
    // Keeps messages on standard error out of the JSON lines.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::finished, this, &WebLoginCheck::finished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so it is ended here. A crash
        // emits both signals; handling it here as well would run finished() a second time, with
        // m_process already null.
        if (error == QProcess::FailedToStart) {
            finished();
        }
    });
    m_process->start(program(), arguments(action), QIODevice::ReadOnly);
    emit changed();
}

void WebLoginCheck::finished() {
    // Cleared before anything is emitted, so listeners see isRunning() as false and check() below
    // can start the next process.
    QProcess* process = std::exchange(m_process, nullptr);
    const std::vector<BrowserSetup::Result> results =
        parse(process->readAllStandardOutput().left(kMaxOutputBytes));
    // This runs inside a signal of the process, so it must not be deleted on the spot.
    process->deleteLater();
    if (m_running == BrowserSetup::Action::Check) {
        m_browsers = results;
        m_checked = true;
        emit changed();
        return;
    }
    // Listeners get the set-up's own results first; the check that follows then replaces the
    // stored state. It cannot go round in circles, because a finished check returns above.
    emit setUpFinished(results);
    check();
}

// Reads one JSON object per line. A line that is not JSON, such as one cut off by the size limit,
// gives an empty object and no usable fields.
std::vector<BrowserSetup::Result> WebLoginCheck::parse(const QByteArray& output) {
    std::vector<BrowserSetup::Result> results;
    for (const QByteArray& line : output.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const std::optional<Outcome> outcome = BrowserSetup::outcomeOf(
            object.value(QLatin1String("outcome")).toString().toStdString());
        // Lines with an unknown outcome are skipped one by one, so a stray line does not cost the
        // results after it. Beyond kMaxResults the rest is dropped.
        if (!outcome || results.size() >= kMaxResults) {
            continue;
        }
        // Every value other than chromium, a missing one included, is read as Firefox.
        const bool chromium =
            object.value(QLatin1String("browser")).toString() == QLatin1String("chromium");
        results.push_back(
            {{chromium ? BrowserDatabases::Browser::Chromium : BrowserDatabases::Browser::Firefox,
              object.value(QLatin1String("profile")).toString().toStdString(),
              object.value(QLatin1String("folder")).toString().toStdString()},
             *outcome,
             object.value(QLatin1String("error")).toString().toStdString()});
    }
    return results;
}

// One suitable key is enough: with two keys of which one lists a fitting mechanism the answer is
// Ready. A module that cannot be loaded or asked counts as NoKey, not as Missing.
WebLoginCheck::Tls13 WebLoginCheck::tls13() {
    CK_FUNCTION_LIST_PTR p11 = s_p11Load.Init(ITokenService::Current().ModulePath().c_str());
    CK_ULONG count = 0;
    // CK_TRUE limits the count to slots with a token present.
    if (p11 == nullptr || p11->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) {
        return Tls13::NoKey;
    }
    std::vector<CK_SLOT_ID> slotIDs(std::min(count, kMaxSlots));
    count = slotIDs.size();
    if (p11->C_GetSlotList(CK_TRUE, slotIDs.data(), &count) != CKR_OK) {
        return Tls13::NoKey;
    }
    slotIDs.resize(std::min<CK_ULONG>(count, slotIDs.size()));
    const bool any = std::any_of(slotIDs.begin(), slotIDs.end(),
                                 [p11](CK_SLOT_ID slot) { return hasTls13Mechanism(p11, slot); });
    // The list can be empty even after the test above, when the last key was pulled between the
    // two calls.
    return slotIDs.empty() ? Tls13::NoKey : any ? Tls13::Ready : Tls13::Missing;
}

bool WebLoginCheck::p11KitLists() {
    return P11KitModules::lists(
        P11KitModules::registered(P11KitModules::folders(BrowserDatabases::home())),
        BrowserSetup::installedPath(ITokenService::Current().ModulePath()));
}

// A registered database is shown even when its browser is no longer installed, because the entry
// still exists. A database that is not registered is shown only with its browser installed, and a
// missing one not at all.
bool WebLoginCheck::isShown(const BrowserSetup::Result& result) {
    return result.outcome != Outcome::Missing &&
           (BrowserDatabases::isInstalled(result.database.browser) ||
            result.outcome == Outcome::Registered);
}

// Stricter than isShown: a database left behind by a removed browser does not make the user ready.
bool WebLoginCheck::anyBrowserReady() const {
    return std::any_of(m_browsers.begin(), m_browsers.end(), [](const BrowserSetup::Result& r) {
        return r.outcome == Outcome::Registered &&
               BrowserDatabases::isInstalled(r.database.browser);
    });
}

// Only the Firefox text has a place for the profile name; Chromium databases all get the same
// name.
QString WebLoginCheck::browserName(const BrowserDatabases::Database& database,
                                   const QString& lang) {
    if (database.browser == BrowserDatabases::Browser::Chromium) {
        return text(XOV_KEY("WebLogin_Item_Chromium"), lang);
    }
    return text(XOV_KEY("WebLogin_Item_Firefox"), lang)
        .arg(QString::fromStdString(database.profile));
}

// Builds the rows anew on each call: browsers first, then p11-kit, then signing. The last two are
// there even before the first check has ended, with the values known so far.
std::vector<WebLoginCheck::Row> WebLoginCheck::rows(const QString& lang) const {
    std::vector<Row> rows;
    if (!m_checked) {
        // Without a program path no check will ever end, so the text says not checked instead of
        // checking.
        rows.push_back({false, text(XOV_KEY("WebLogin_Item_Browsers"), lang),
                        text(program().isEmpty() ? XOV_KEY("WebLogin_Not_Checked")
                                                 : XOV_KEY("WebLogin_Checking"),
                             lang)});
    }
    for (const BrowserSetup::Result& result : m_browsers) {
        if (isShown(result)) {
            rows.push_back({result.outcome == Outcome::Registered,
                            browserName(result.database, lang),
                            text(outcomeKey(result.outcome), lang)});
        }
    }
    // Firefox makes a profile, and its database, when it first starts: until then there is
    // nothing to set up.
    const bool firefoxProfiles =
        std::any_of(m_browsers.begin(), m_browsers.end(), [](const BrowserSetup::Result& r) {
            return r.database.browser == BrowserDatabases::Browser::Firefox &&
                   r.outcome != Outcome::Missing;
        });
    if (m_checked && !firefoxProfiles &&
        BrowserDatabases::isInstalled(BrowserDatabases::Browser::Firefox)) {
        rows.push_back({false, text(XOV_KEY("WebLogin_Item_Firefox_Browser"), lang),
                        text(XOV_KEY("WebLogin_No_Profile"), lang)});
    }
    // Also true when the check returned no results at all.
    if (m_checked && std::none_of(m_browsers.begin(), m_browsers.end(), isShown)) {
        rows.push_back({false, text(XOV_KEY("WebLogin_Item_Browsers"), lang),
                        text(XOV_KEY("WebLogin_No_Browser"), lang)});
    }
    rows.push_back(
        {m_p11Kit, text(XOV_KEY("WebLogin_Item_P11Kit"), lang),
         text(m_p11Kit ? XOV_KEY("WebLogin_P11Kit_Ready") : XOV_KEY("WebLogin_P11Kit_Missing"),
              lang)});
    // Unknown shares the text for no key, so that text also stands while the task is still
    // working.
    const char* tls = m_tls13 == Tls13::Ready     ? XOV_KEY("WebLogin_Tls13_Ready")
                      : m_tls13 == Tls13::Missing ? XOV_KEY("WebLogin_Tls13_Missing")
                                                  : XOV_KEY("WebLogin_Tls13_No_Key");
    rows.push_back(
        {m_tls13 == Tls13::Ready, text(XOV_KEY("WebLogin_Item_Tls13"), lang), text(tls, lang)});
    return rows;
}

// Gives one line per database. With one Added and one AlreadyThere the text has two lines, a blank
// one and the advice to restart; with AlreadyThere alone that advice is left out.
QString WebLoginCheck::setUpText(const std::vector<BrowserSetup::Result>& results,
                                 const QString& lang) {
    QStringList lines;
    bool changedAny = false;
    for (const BrowserSetup::Result& result : results) {
        lines << QStringLiteral("%1: %2").arg(browserName(result.database, lang),
                                              text(outcomeKey(result.outcome), lang));
        changedAny = changedAny || result.outcome == Outcome::Added ||
                     result.outcome == Outcome::Updated || result.outcome == Outcome::Removed;
    }
    // No results means that the process gave no usable answer, so the text says so and the box is
    // not left blank.
    if (results.empty()) {
        lines << text(XOV_KEY("WebLogin_Set_Up_Not_Run"), lang);
    }
    if (changedAny) {
        lines << QString() << text(XOV_KEY("WebLogin_Restart"), lang);
    }
    return lines.join(QLatin1Char('\n'));
}

// The language is fixed, so the report reads the same whatever language the window uses.
QString WebLoginCheck::reportText() const {
    const QString english = QStringLiteral("1033");
    QString report = QStringLiteral("\nWeb login\n");
    for (const Row& row : rows(english)) {
        report +=
            QStringLiteral("  %1: %2 (%3)\n")
                .arg(row.name, row.status, row.ok ? QStringLiteral("ok") : QStringLiteral("to do"));
    }
    // Lists every result, including those that rows() hides, with the folder and any NSS error, so
    // the report tells more than the window.
    for (const BrowserSetup::Result& result : m_browsers) {
        report += QStringLiteral("  Database %1: %2%3\n")
                      .arg(QString::fromStdString(result.database.folder.string()),
                           QLatin1String(BrowserSetup::word(result.outcome).data()),
                           result.error.empty()
                               ? QString()
                               : QStringLiteral(", NSS ") + QString::fromStdString(result.error));
    }
    return report;
}
