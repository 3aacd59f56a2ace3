// SteadyTabWidget places its tab bar and page as a plain QTabWidget does after every change
// that moves them, and a text changed on a page repaints the text, not the tab bar.
#include "ui/tree/SteadyTabWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A window with a tab widget of two pages, the first with a label over a stretch.
struct TabWindow {
    explicit TabWindow(std::unique_ptr<QTabWidget> made) : tabs(made.release()) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        label = new QLabel(QStringLiteral("PIN attempts left: 6"));
        label->setWordWrap(true);
        pageLayout->addWidget(label);
        pageLayout->addStretch();
        tabs->addTab(page, QStringLiteral("Key"));
        tabs->addTab(new QWidget, QStringLiteral("About"));
        window.resize(300, 200);
        window.show();
    }

    QWidget window;
    QTabWidget* tabs;
    QLabel* label;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Runs the layout requests that a change posted and the paint they lead to, which the
// window asks for on a timer.
void settle() {
    constexpr int kPaintDelayMs = 30;
    QTest::qWait(kPaintDelayMs);
}

class SteadyTabWidgetTest : public testing::Test {
protected:
    SteadyTabWidgetTest() {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_steady.window));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_plain.window));
        settle();
    }

    TabWindow m_steady{std::make_unique<SteadyTabWidget>()};
    TabWindow m_plain{std::make_unique<QTabWidget>()};
};

TEST_F(SteadyTabWidgetTest, PlacesAsAPlainTabWidgetAfterEachChange) {
    const QString longText = QStringLiteral(
        "The PIN of this key has been entered wrongly too often, and the key is locked: ask "
        "the bank for the unblocking code before you try again.");
    const struct {
        const char* change;
        std::function<void(TabWindow&)> make;
    } cases[] = {
        {"a page's text", [](TabWindow& tabs) { tabs.label->setText(QStringLiteral("None")); }},
        {"a page's text that wraps", [&](TabWindow& tabs) { tabs.label->setText(longText); }},
        {"a longer tab title",
         [](TabWindow& tabs) { tabs.tabs->setTabText(0, QStringLiteral("The chosen key")); }},
        // The tab bar asks for its new room with a layout request of its own.
        {"a longer title on the tab bar",
         [](TabWindow& tabs) { tabs.tabs->tabBar()->setTabText(1, QStringLiteral("About it")); }},
        {"a tab added", [](TabWindow& tabs) { tabs.tabs->addTab(new QWidget, "More"); }},
        {"a page that needs more room",
         [](TabWindow& tabs) { tabs.tabs->widget(0)->setMinimumSize(400, 300); }},
        {"a window resized", [](TabWindow& tabs) { tabs.window.resize(500, 160); }},
    };
    for (const auto& change : cases) {
        change.make(m_steady);
        change.make(m_plain);
        settle();
        EXPECT_EQ(m_steady.window.size(), m_plain.window.size()) << change.change;
        EXPECT_EQ(m_steady.tabs->geometry(), m_plain.tabs->geometry()) << change.change;
        EXPECT_EQ(m_steady.tabs->tabBar()->geometry(), m_plain.tabs->tabBar()->geometry())
            << change.change;
        EXPECT_EQ(m_steady.tabs->widget(0)->geometry(), m_plain.tabs->widget(0)->geometry())
            << change.change;
        EXPECT_EQ(m_steady.label->geometry(), m_plain.label->geometry()) << change.change;
    }
}

TEST_F(SteadyTabWidgetTest, PageTextRepaintsTheTextNotTheTabBar) {
    const PaintCounter tabBar(m_steady.tabs->tabBar());
    const PaintCounter label(m_steady.label);
    const PaintCounter plainTabBar(m_plain.tabs->tabBar());
    m_steady.label->setText(QString());
    m_plain.label->setText(QString());
    settle();
    EXPECT_GT(label.paints, 0);
    EXPECT_EQ(tabBar.paints, 0);
    EXPECT_GT(plainTabBar.paints, 0);
}

}  // namespace
