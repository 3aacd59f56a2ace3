#include "ui/common/KeyDescription.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenInfo.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"

namespace {

QString textOf(const WEX::CStringA& field) {
    return QString::fromUtf8(field.GetString(), field.GetLength());
}

}  // namespace

QString KeyDescription::of(const CMivraTokenInfo& info, const QString& lang) {
    const QString label = textOf(info.GetLabel());
    const QString serial = textOf(info.GetSerialNum());
    // A token of another maker is named by its model, the UKey as a UKey.
    const QString model =
        ITokenService::Current().IsStandard() ? textOf(info.GetModel()) : QString();
    const auto text = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    // All in one arg() call: a "%1" inside the label must stay as it is.
    if (label.trimmed().isEmpty()) {
        return model.isEmpty() ? text(XOV_KEY("KeyName_Unlabelled")).arg(serial)
                               : text(XOV_KEY("KeyName_Model_Unlabelled")).arg(model, serial);
    }
    return model.isEmpty() ? text(XOV_KEY("KeyName")).arg(label, serial)
                           : text(XOV_KEY("KeyName_Model")).arg(model, label, serial);
}
