#include "ui/common/AccessibleTexts.h"

#include <QWidget>

#include "contract/XOVLocalized.h"
#include "ui/common/TokenWords.h"

void ApplyAccessibleTexts(std::initializer_list<AccessibleText> texts, const QString& lang) {
    const auto localized = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    for (const AccessibleText& text : texts) {
        if (text.nameKey != nullptr) {
            text.control->setAccessibleName(localized(text.nameKey));
        }
        text.control->setAccessibleDescription(localized(text.descriptionKey));
    }
}
