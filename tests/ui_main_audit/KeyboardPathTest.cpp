// The window and the PIN pad used with the keyboard alone, and the pad's dialog and the outcome
// message walked like the window: Tab to the verify button, Enter, type the PIN, Enter, Enter on
// the outcome.
#include <QApplication>
#include <QLabel>  // used by the fixture below

#include "KeyOpsFixture.h"
#include "WidgetAudit.h"

namespace {

class KeyboardPathTest : public KeyOpsFixture, public testing::WithParamInterface<const char*> {};

TEST_P(KeyboardPathTest, VerifyPinWithTheKeyboardAlone) {
    const QString lang = QLatin1String(GetParam());
    XOVLocalized::SetValue(lang, QStringLiteral("langId"), true);
    createKey({.name = "alpha", .certificates = 1});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QPushButton* verify = button("mBtnVerifyPin");
    for (int presses = 0; presses < 30 && QApplication::focusWidget() != verify; ++presses) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window.get(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), verify);

    ModalDriver modals;
    QStringList padProblems;
    QStringList outcomeProblems;
    modals
        .then([&](QWidget* pad) {
            // Focus lands where the window's activation puts it, which may come a little later.
            ASSERT_TRUE(QTest::qWaitFor([pad] { return pad->focusWidget() != nullptr; }));
            padProblems = WidgetAudit::findProblems(pad, lang);
            QWidget* field = pad->focusWidget();
            EXPECT_EQ(field->objectName(), QStringLiteral("editCurrentPin"));
            QTest::keyClicks(field, QLatin1String(ukeysim::testing::TempStore::kPin));
            QTest::keyClick(field, Qt::Key_Return);
        })
        .then([&](QWidget* outcome) {
            outcomeProblems = WidgetAudit::findProblems(outcome, lang);
            QTest::keyClick(outcome, Qt::Key_Return);
        });
    QTest::keyClick(verify, Qt::Key_Return);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_TRUE(modals.seen().last().endsWith(text("STR_ID_SUCCESS", lang)))
        << modals.seen().last().toStdString();
    EXPECT_EQ(padProblems.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(outcomeProblems.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardPathTest, testing::Values("1033", "2052"));

}  // namespace
