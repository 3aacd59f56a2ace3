#include "ui/common/QtOwnTexts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// The one translator installed; null while Qt speaks English.
QPointer<QTranslator> g_installed;

}  // namespace

QString QtOwnTexts::localeName(const QString& lang) {
    return lang == QLatin1String("2052") ? QStringLiteral("zh_CN") : QString();
}

void QtOwnTexts::use(const QString& lang) {
    const QString locale = localeName(lang);
    if (g_installed != nullptr && g_installed->language() == locale) {
        return;
    }
    // Deleting the translator removes it from the application.
    delete g_installed;
    if (!locale.isEmpty()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral("qtbase_") + locale,
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            g_installed = translator;
            return;
        }
        delete translator;
    }
    // Installing a translator tells every window; without one, the windows are told here.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}
