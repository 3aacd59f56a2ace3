// The exported C boundary of the PIN pad: every entry point checks its arguments, runs on
// the host's GUI thread only, and turns any exception into a result code.

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <cstring>

#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "sim/pinpad/CPinpadDialog.h"

#pragma GCC visibility push(default)
#include "contract/PinpadRecords.h"
#pragma GCC visibility pop

namespace {

// Language code from Pinpad_Param; 0 until the host sets one.
std::atomic<uint32_t> g_languageCode{0};

QString PadLanguage() {
    const QString id = QString::number(g_languageCode.load());
    if (XOVLocalized::languages(QStringLiteral("LanguageId")).contains(id)) {
        return id;
    }
    return XOVLocalized::GetLanguage(QStringLiteral("langId"));
}

QString Localized(const char* key) {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), PadLanguage());
}

// A blank-padded field of the record: outside input, so bounded and checked as UTF-8.
template <size_t N>
QString FieldText(const uint8_t (&field)[N]) {
    const auto* bytes = reinterpret_cast<const char*>(field);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes, static_cast<qsizetype>(strnlen(bytes, N))));
    return decoder.hasError() ? QString() : text.trimmed();
}

// A token of another maker is named by its model, the UKey as a UKey.
QString KeyName(const _S_PINPAD_PARAM& param) {
    const QString label = FieldText(param.keyLabel);
    const QString serial = FieldText(param.keySerial);
    const QString model = FieldText(param.keyModel);
    if (serial.isEmpty()) {
        return label;
    }
    // All in one arg() call: a "%1" inside the label must stay as it is.
    if (!model.isEmpty()) {
        return label.isEmpty() ? Localized(XOV_KEY("KeyName_Model_Unlabelled")).arg(model, serial)
                               : Localized(XOV_KEY("KeyName_Model")).arg(model, label, serial);
    }
    return label.isEmpty() ? Localized("KeyName_Unlabelled").arg(serial)
                           : Localized("KeyName").arg(label, serial);
}

// A count where the token tells one, else what its flags say; never a mark as a number.
QString TriesText(const _S_PINPAD_PARAM& param) {
    if (param.bTriesMarked != 1) {
        return param.bRemainTries == 1
                   ? Localized(XOV_KEY("PAD_LAST_TRY"))
                   : Localized(XOV_KEY("PAD_REMAIN_TRIES")).arg(param.bRemainTries);
    }
    switch (param.bRemainTries) {
        case 1:
            return Localized(XOV_KEY("PinState_LastTry"));
        case PINPAD_TRIES_FEW:
            return Localized(XOV_KEY("PinState_FewTries"));
        default:
            return Localized(XOV_KEY("PAD_TRIES_NOT_REPORTED"));
    }
}

QString Purpose(uint8_t purpose) {
    switch (purpose) {
        case PINPAD_PURPOSE_VERIFY:
            return Localized("PAD_PURPOSE_VERIFY");
        case PINPAD_PURPOSE_DELETE_CERT:
            return Localized("PAD_PURPOSE_DELETE_CERT");
        case PINPAD_PURPOSE_CLEAR_KEY:
            return Localized("PAD_PURPOSE_CLEAR_KEY");
        default:
            return QString();
    }
}

CPinpadDialog::Request RequestOf(const _S_PINPAD_PARAM& param, CPinpadDialog::Mode mode) {
    CPinpadDialog::Request request;
    request.keyName = KeyName(param);
    request.purpose = Purpose(param.bPurpose);
    request.tries = TriesText(param);
    if (mode == CPinpadDialog::Mode::Verify && param.bMustChangePin == 1) {
        request.mustChange =
            Localized(FieldText(param.keyModel).isEmpty() ? XOV_KEY("PAD_MUST_CHANGE")
                                                          : XOV_KEY("PAD_MUST_CHANGE_Std"));
    }
    // The token's own lengths where it brings sound ones.
    if (param.bMinPinLen != 0 && param.bMinPinLen <= param.bMaxPinLen) {
        request.minPinLength = param.bMinPinLen;
        request.maxPinLength = param.bMaxPinLen;
    }
    return request;
}

// Dialogs need the host's QApplication and its thread.
bool GuiAvailable() {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool ModeOf(uint32_t operation, CPinpadDialog::Mode* mode) {
    switch (operation) {
        case PINPAD_OP_VERIFY:
            *mode = CPinpadDialog::Mode::Verify;
            return true;
        case PINPAD_OP_SET:
            *mode = CPinpadDialog::Mode::Set;
            return true;
        case PINPAD_OP_CHANGE:
            *mode = CPinpadDialog::Mode::Change;
            return true;
        default:
            return false;
    }
}

uint32_t CallBack(void* callback, CPinpadDialog::Mode mode, uint32_t slotId,
                  const CPinpadDialog& dialog) {
    if (mode == CPinpadDialog::Mode::Verify) {
        const CPinBuffer& pin = dialog.CurrentPin();
        return reinterpret_cast<P11_TOKEN_LoginFn>(callback)(slotId, pin.Data(), pin.Length());
    }
    // A key without a PIN gets an empty old PIN, never a null pointer.
    const CPinBuffer& oldPin = dialog.CurrentPin();
    const CPinBuffer& newPin = dialog.NewPin();
    return reinterpret_cast<P11_TOKEN_SetPINFn>(callback)(slotId, oldPin.Data(), oldPin.Length(),
                                                          newPin.Data(), newPin.Length());
}

uint32_t RunPinDialog(void* callback, _S_PINPAD_PARAM* param) {
    CPinpadDialog::Mode mode;
    if (param == nullptr || callback == nullptr || param->dwSize != PINPAD_PARAM_SIZE) {
        return PINPAD_ERR_INVALID_PARAM;
    }
    if (!ModeOf(param->dwOperation, &mode) || !GuiAvailable()) {
        return PINPAD_ERR_NOT_SUPPORTED;
    }
    CPinpadDialog dialog(mode, PadLanguage(), RequestOf(*param, mode),
                         QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) {
        return TOKEN_ERR_CANCELLED;
    }
    return CallBack(callback, mode, param->dwSlotID, dialog);
}

// A message box sizes itself to its text; a short text under a longer title left the window
// manager too little room and it cut the title. The title bar also holds the icon and the
// window buttons, and its font may be larger than the box's.
void MakeRoomForTitle(QMessageBox& box) {
    constexpr int kTitleBarDecorations = 160;
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 5 / 4;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleWidth + kTitleBarDecorations, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

uint32_t ShowMessage(const _S_PINPAD_MSG* message) {
    if (message == nullptr) {
        return PINPAD_ERR_INVALID_PARAM;
    }
    if (!GuiAvailable()) {
        return PINPAD_ERR_NOT_SUPPORTED;
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(message->bFlagA == 1   ? QMessageBox::Critical
                : message->bFlagB == 1 ? QMessageBox::Warning
                                       : QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QString::fromUtf8(message->szTitle));
    box.setText(QString::fromUtf8(message->szText));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(Localized("OK"));
    MakeRoomForTitle(box);
    box.exec();
    return 0;
}

template <typename Body>
uint32_t Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return TOKEN_ERR_DEVICE;
    }
}

}  // namespace

extern "C" {

uint32_t Pinpad_Indicator(void* /*reserved1*/, void* callback, void* /*reserved2*/,
                          _S_PINPAD_PARAM* param) {
    return Guarded([&] { return RunPinDialog(callback, param); });
}

uint32_t Pinpad_Param(const void* value, uint32_t kind) {
    if (kind != PINPAD_PARAM_LANGUAGE) {
        return PINPAD_ERR_NOT_SUPPORTED;
    }
    if (value == nullptr) {
        return PINPAD_ERR_INVALID_PARAM;
    }
    uint32_t code = 0;
    std::memcpy(&code, value, sizeof code);
    g_languageCode.store(code);
    return 0;
}

uint32_t Pinpad_ShowDialog(uint32_t kind, const void* data) {
    if (kind != PINPAD_DIALOG_MESSAGE) {
        return PINPAD_ERR_NOT_SUPPORTED;
    }
    return Guarded([&] { return ShowMessage(static_cast<const _S_PINPAD_MSG*>(data)); });
}

uint32_t Pinpad_CreateKeyEx(void*, void*, void*, _S_PINPAD_PARAM*) {
    return PINPAD_ERR_NOT_SUPPORTED;
}

uint32_t Pinpad_VerifyData(void*, void*, void*, _S_PINPAD_PARAM*) {
    return PINPAD_ERR_NOT_SUPPORTED;
}
}
