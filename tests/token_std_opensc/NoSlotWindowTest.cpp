// "No token found" for a module without slots that reads no cards through PC/SC (our own
// module with no key plugged), in a program of its own: where OpenSC was loaded, PC/SC's
// client library would be.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include <memory>

#include "MainWindowFixture.h"
#include "app/MainMenu.h"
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

// Nothing to plug in is a UKey, nor in the System Check, and the menu's repair, which serves
// the tool's own token service alone, is disabled with the reason, in the window's language.
TEST_F(NoSlotWindowTest, TheKeyBoxHintSystemCheckAndMenuRepairSpeakOfAnyToken) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    EXPECT_EQ(keyBox()->placeholderText(), text("KeyBox_PlugIn_Std"));
    window->btnSystemInfo();
    auto* check = window->findChild<QDialog*>(QStringLiteral("SysInfoWindowController"));
    ASSERT_NE(check, nullptr);
    const QAbstractItemModel* rows =
        check->findChild<QAbstractItemView*>(QStringLiteral("tableView"))->model();
    ASSERT_GT(rows->rowCount(), 6);
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString status = rows->index(row, 1).data().toString();
        EXPECT_FALSE(status.contains(QLatin1String("UKey"))) << status.toStdString();
    }
    check->close();
    for (const QString& lang : {QStringLiteral("1033"), QStringLiteral("2052")}) {
        XOVLocalized::SetValue(lang, QStringLiteral("langId"), true);
        const MainMenu menu;
        EXPECT_FALSE(menu.quitItem()->isEnabled());
        EXPECT_EQ(menu.quitItem()->toolTip(),
                  XOVLocalized::localizedStringForKey(QStringLiteral("Unsupported_Repair"), lang));
    }
}

}  // namespace
