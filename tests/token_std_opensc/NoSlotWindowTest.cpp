// "No token found" for a module without slots that reads no cards through PC/SC (our own
// module with no key plugged), in a program of its own: where OpenSC was loaded, PC/SC's
// client library would be.
#include <QLabel>

#include <memory>

#include "MainWindowFixture.h"
#include "contract/XOVLocalized.h"
#include "token/CStandardTokenService.h"

namespace {

class NoSlotWindowTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        ITokenService::Use(std::make_unique<CStandardTokenService>(SIM_MODULE_PATH));
    }
    QString statusLine() const {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("lblKeyListFault"));
        return label != nullptr ? label->text() : QString();
    }
};

TEST_F(NoSlotWindowTest, TheStatusLineNamesTheModuleWithoutSlots) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    const QString expected = text("KeyList_NoToken_NoSlot").arg(QLatin1String(SIM_MODULE_PATH));
    WAIT_UNTIL(statusLine() == expected) << statusLine().toStdString();
}

}  // namespace
