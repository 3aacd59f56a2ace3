#include "token/CMivraPinpad.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>

#include "tests/pinpad_support/PinpadTestSupport.h"

namespace {

std::string g_typedPin;

// Keeps the PIN and returns an unusual code, so a test can tell that the dialog called it and that
// InputPin passes the result on unchanged.
uint32_t Login(uint32_t, const uint8_t* pin, uint32_t pinLen) {
    g_typedPin.assign(reinterpret_cast<const char*>(pin), pinLen);
    return TOKEN_ERR_PIN_WRONG_BASE + 4;
}

// Its parameter list selects the other InputPin overload, the one for changing a PIN.
uint32_t SetPin(uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t) {
    return 0;
}

template <typename T>
T At(const _S_PINPAD_PARAM& param, std::size_t offset) {
    // Copying the bytes avoids a misaligned read, since fields are read at offsets such as 29 and
    // 37.
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&param) + offset, sizeof value);
    return value;
}

TEST(CMivraPinpadTest, RecordStartsWithTheFixedValuesAtTheirOffsets) {
    CMivraPinpad pinpad(MISSING_LIBRARY);
    const _S_PINPAD_PARAM& param = pinpad.Param();
    EXPECT_EQ(At<uint32_t>(param, 0), 258u);
    const uint8_t layout[] = {32, 28, 1, 7, 2};
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&param) + 12, layout, 5), 0);
    EXPECT_EQ(At<uint32_t>(param, 20), 500u);
    EXPECT_EQ(At<uint32_t>(param, 29), 2u);
    EXPECT_EQ(At<uint16_t>(param, 37), 0x1408);
    // Counting nonzero bytes catches a value at an offset not checked above. 258 is 0x0102 and has
    // two, the layout five, 500 is 0x01F4 and has two, 2 has one and 0x1408 two: 12 in all.
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < sizeof param; ++i) {
        nonZero += At<uint8_t>(param, i) != 0;
    }
    EXPECT_EQ(nonZero, 2u + 5u + 2u + 1u + 2u);  // only the fixed values
}

TEST(CMivraPinpadTest, MissingLibraryStopsNothing) {
    CMivraPinpad pinpad(MISSING_LIBRARY);
    EXPECT_EQ(pinpad.InputPin(&Login), PINPAD_ERR_NO_ENTRY);
    EXPECT_EQ(pinpad.InputPin(&SetPin), PINPAD_ERR_NO_ENTRY);
    pinpad.SetParam(PINPAD_PARAM_LANGUAGE, 2052);
    pinpad.ShowMessage("title", "text", CMivraPinpad::Look::Warning);
    CMivraPinpad noPath(nullptr);
    EXPECT_EQ(noPath.InputPin(&Login), PINPAD_ERR_NO_ENTRY);
}

TEST(CMivraPinpadTest, LibraryWithoutDialogStillTakesItsParameters) {
    {
        CMivraPinpad pinpad(PINPAD_PARAM_ONLY_LIBRARY);
        EXPECT_EQ(pinpad.InputPin(&Login), PINPAD_ERR_NO_ENTRY);
        pinpad.ShowMessage("title", "text", CMivraPinpad::Look::Notice);
        pinpad.SetParam(PINPAD_PARAM_LANGUAGE, 2052);

        void* stub = dlopen(PINPAD_PARAM_ONLY_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(stub, nullptr);
        EXPECT_EQ(*static_cast<uint32_t*>(dlsym(stub, "PinpadStub_Kind")), 1u);
        EXPECT_EQ(*static_cast<uint32_t*>(dlsym(stub, "PinpadStub_Value")), 2052u);
        dlclose(stub);
    }
    // The loader's handle was the last one.
    EXPECT_EQ(dlopen(PINPAD_PARAM_ONLY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(CMivraPinpadTest, PadDialogRunsWithTheRecordAndLanguageGiven) {
    TestApp();
    CMivraPinpad pinpad(PINPAD_LIBRARY);
    pinpad.Param().dwOperation = PINPAD_OP_VERIFY;
    pinpad.Param().dwSlotID = 3;
    pinpad.Param().bRemainTries = 5;
    pinpad.SetParam(PINPAD_PARAM_LANGUAGE, 1033);
    QString title;
    // Has to be set up before InputPin, which does not return until the dialog is closed. The
    // title is copied while the dialog exists and shows that the operation and the language both
    // arrived.
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("editCurrentPin")),
                         QStringLiteral("24681357"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(pinpad.InputPin(&Login), TOKEN_ERR_PIN_WRONG_BASE + 4);
    EXPECT_EQ(g_typedPin, "24681357");
    EXPECT_EQ(title, QStringLiteral("Verify PIN"));
}

TEST(CMivraPinpadTest, PadMessageReachesThePadsMessageBoxWithItsLook) {
    TestApp();
    const std::pair<CMivraPinpad::Look, QMessageBox::Icon> looks[] = {
        {CMivraPinpad::Look::Notice, QMessageBox::Information},
        {CMivraPinpad::Look::Warning, QMessageBox::Warning},
        {CMivraPinpad::Look::Failure, QMessageBox::Critical},
    };
    for (const auto& [look, expected] : looks) {
        CMivraPinpad pinpad(PINPAD_LIBRARY);
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenModal([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            text = box->text();
            icon = box->icon();
            box->buttons().front()->click();
        });
        pinpad.ShowMessage("Delete Certificate", "The PIN is blocked.", look);
        EXPECT_EQ(text, QStringLiteral("The PIN is blocked."));
        EXPECT_EQ(icon, expected);
    }
}

}  // namespace
