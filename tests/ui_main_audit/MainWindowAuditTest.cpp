#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include "MainWindowFixture.h"
#include "WidgetAudit.h"
#include "contract/XOVLocalized.h"

namespace {

class MainWindowAuditTest : public MainWindowFixture,
                            public testing::WithParamInterface<const char*> {};

TEST_P(MainWindowAuditTest, EveryControlIsNamedAndNoTextIsCut) {
    const QString lang = QLatin1String(GetParam());
    XOVLocalized::SetValue(lang, QStringLiteral("langId"), true);
    createKey({.name = "audit", .certificates = 2, .keyPairsWithoutCert = 1});
    // The widest label a key holds: 32 bytes, ten Chinese characters.
    ukeysim({"set", "audit", "--label", "中国银行网上银行证书ab"});
    plug("audit");
    openWindow(1);
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    EXPECT_EQ(WidgetAudit::findProblems(window.get(), lang).join(QLatin1Char('\n')).toStdString(),
              "");
}

// At scale factor 2 a 1280×1024 screen is 640×512 for the window, its frame and title bar
// included; the scale factor multiplies every size alike.
TEST_P(MainWindowAuditTest, FitsAHalvedSmallScreen) {
    XOVLocalized::SetValue(QLatin1String(GetParam()), QStringLiteral("langId"), true);
    createKey({.name = "audit", .certificates = 2, .keyPairsWithoutCert = 1});
    ukeysim({"set", "audit", "--label", "中国银行网上银行证书ab"});
    plug("audit");
    openWindow(1);
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(minimum.width(), 620);
    EXPECT_LE(minimum.height(), 470);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowAuditTest, testing::Values("1033", "2052"));

}  // namespace
