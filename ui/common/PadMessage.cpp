#include "ui/common/PadMessage.h"

#include "contract/XOVLocalized.h"

PadMessage::PadMessage(const QString& lang, const char* titleKey)
    : m_lang(lang), m_title(text(titleKey)) {}

QString PadMessage::text(const char* key) const {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), m_lang);
}

void PadMessage::show(const char* textKey, bool blocked) {
    showText(m_title, text(textKey), blocked);
}

void PadMessage::show(const char* firstKey, const char* secondKey, Join join) {
    const QString format = join == Join::Blank ? QStringLiteral("%1 %2") : QStringLiteral("%1%2");
    showText(m_title, format.arg(text(firstKey), text(secondKey)));
}

void PadMessage::showText(const QString& title, const QString& text, bool blocked) {
    m_library.ShowMessage(title.toUtf8().constData(), text.toUtf8().constData(), blocked);
}
