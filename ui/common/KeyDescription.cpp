#include "ui/common/KeyDescription.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenInfo.h"

namespace {

QString textOf(const WEX::CStringA& field) {
    return QString::fromUtf8(field.GetString(), field.GetLength());
}

}  // namespace

QString KeyDescription::of(const CMivraTokenInfo& info, const QString& lang) {
    const QString label = textOf(info.GetLabel());
    const QString serial = textOf(info.GetSerialNum());
    if (label.trimmed().isEmpty()) {
        return XOVLocalized::localizedStringForKey(QStringLiteral("KeyName_Unlabelled"), lang)
            .arg(serial);
    }
    // Both in one arg() call: a "%1" inside the label must stay as it is.
    return XOVLocalized::localizedStringForKey(QStringLiteral("KeyName"), lang).arg(label, serial);
}
