/*
 * Keeps the language choice in the platform's native settings through QSettings and looks up texts
 * in the table of XOVTextTable. Settings are opened anew for each access, so the choice is not
 * cached here; the shared state is the text index and the set of missing keys already traced. A
 * lookup finds the row by key and then the column by language id. Both steps have a fallback: the
 * key itself, and the fallback language.
 */
#include "contract/XOVLocalized.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSettings>

#include <mutex>

#include "sim/language/XOVTextTable.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

constexpr const char* kOrganization = "ZEDA";
constexpr const char* kApplication = "Q5Language_ZEDA";

// QSettings can be neither copied nor moved. Returning the temporary directly works because it is
// built in the caller's place; a named local could not be returned.
QSettings Settings(QSettings::Scope scope) {
    return QSettings(QSettings::NativeFormat, scope, kOrganization, kApplication);
}

// Tests the language only, so Chinese of any region or script gives "2052" and other languages
// give "1033".
QString SystemLanguage() {
    return QLocale::system().language() == QLocale::Chinese ? QStringLiteral("2052")
                                                            : QStringLiteral("1033");
}

// "2052" gives 0 and "1033" gives 1. An empty or unknown id, say "1036", gives the fallback
// position, so the result is a valid index into texts.
std::size_t LanguagePosition(const QString& lang) {
    const auto all = XOVLanguages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (lang == QLatin1String(all[i].id)) {
            return i;
        }
    }
    return kXOVFallbackLanguage;
}

const QHash<QString, const XOVTextEntry*>& TextIndex() {
    // Built once, on first use, and safe against two threads arriving together. The values point
    // into the static table, not to copies. If a key occurs twice, the later row replaces the
    // earlier one.
    static const QHash<QString, const XOVTextEntry*> index = [] {
        QHash<QString, const XOVTextEntry*> built;
        for (const XOVTextEntry& entry : XOVTextTable()) {
            built.insert(QLatin1String(entry.key), &entry);
        }
        return built;
    }();
    return index;
}

// A key without a text is a fault of the caller; one trace line per key is enough.
void ReportMissingKey(const QString& key) {
    // Guards the set, which threads share; QSet has no locking of its own.
    static std::mutex lock;
    static QSet<QString> reported;
    std::lock_guard guard(lock);
    if (reported.contains(key)) {
        return;
    }
    reported.insert(key);
    WEX_TRACE(&WEX::wexTraceGeneral, 2, "XOVLocalized: no text for key \"%s\"\n",
              key.toUtf8().constData());
}

}  // namespace

QString XOVLocalized::GetLanguage(const QString& key) {
    // QSettings in user scope falls back to the system-wide value by default, so a value stored
    // with isUserDomain false is found here as long as the user has none.
    const QString stored = Settings(QSettings::UserScope).value(key).toString();
    return stored.isEmpty() ? SystemLanguage() : stored;
}

void XOVLocalized::SetValue(const QString& value, const QString& key, bool isUserDomain) {
    QSettings settings = Settings(isUserDomain ? QSettings::UserScope : QSettings::SystemScope);
    settings.setValue(key, value);
    // Writes at once, so that status() below reflects this write; otherwise a failure would show
    // only later.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        WEX_TRACE(&WEX::wexTraceGeneral, 2, "XOVLocalized: cannot store \"%s\" (status %d)\n",
                  key.toUtf8().constData(), static_cast<int>(settings.status()));
    }
}

// Ids and names come in table order, so the same index in both lists means the same language. Any
// other value of which gives an empty list.
QStringList XOVLocalized::languages(const QString& which) {
    QStringList list;
    for (const XOVLanguage& language : XOVLanguages()) {
        if (which == QLatin1String("LanguageId")) {
            list.append(QLatin1String(language.id));
        } else if (which == QLatin1String("LanguageName")) {
            list.append(QString::fromUtf8(language.name));
        }
    }
    return list;
}

uint32_t XOVLocalized::queryLangId(const QString& langId) {
    // Text that is not a decimal number gives 0.
    return langId.toUInt();
}

QString XOVLocalized::localizedStringForKey(const QString& key, const QString& lang) {
    const auto found = TextIndex().constFind(key);
    if (found == TextIndex().constEnd()) {
        ReportMissingKey(key);
        return key;
    }
    return QString::fromUtf8(found.value()->texts[LanguagePosition(lang)]);
}
