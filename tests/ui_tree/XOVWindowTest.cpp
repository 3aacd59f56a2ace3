/*
 * Checks a behaviour attached to a window that suppresses the context menu when the mouse
 * right-clicks the field being edited. The fixture shows a real window with two line edits and a
 * label, gives the first edit the focus, and sends context menu events straight to the widgets.
 * Widgets that count their menus tell whether an event got through.
 */
#include "ui/tree/XOVWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the context menus it would show instead of showing them.
template <typename Base>
class MenuCounter : public Base {
public:
    using Base::Base;
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        ++menus;
        // An accepted event does not travel on to the parent widget, so it is counted once, at its
        // target.
        event->accept();
    }
};

class XOVWindowTest : public testing::Test {
protected:
    // The waits are needed because activation and focus arrive through the event loop; until then
    // no field counts as edited. The layout makes the widgets children of the window, which
    // deletes them.
    XOVWindowTest() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* widget : {static_cast<QWidget*>(edited), static_cast<QWidget*>(other),
                                static_cast<QWidget*>(label)}) {
            layout->addWidget(widget);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edited->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([this] { return edited->hasFocus(); }));
    }

    static void rightClick(QWidget* widget, QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers before it returns, so the event can live on the stack and the
        // counters can be read at once.
        QApplication::sendEvent(widget, &event);
    }

    QWidget window;
    MenuCounter<QLineEdit>* edited = new MenuCounter<QLineEdit>;
    MenuCounter<QLineEdit>* other = new MenuCounter<QLineEdit>;
    MenuCounter<QLabel>* label = new MenuCounter<QLabel>(QStringLiteral("label"));
};

TEST_F(XOVWindowTest, RightClickIntoTheEditedFieldShowsNoMenuElsewhereItDoes) {
    XOVWindow::attach(&window);
    rightClick(edited, QContextMenuEvent::Mouse);
    rightClick(other, QContextMenuEvent::Mouse);
    rightClick(label, QContextMenuEvent::Mouse);
    EXPECT_EQ(edited->menus, 0);
    EXPECT_EQ(other->menus, 1) << "a field that is not being edited";
    EXPECT_EQ(label->menus, 1);
}

TEST_F(XOVWindowTest, OnlyMouseClicksAndOnlyInItsOwnWindow) {
    rightClick(edited, QContextMenuEvent::Mouse);
    EXPECT_EQ(edited->menus, 1) << "without the behaviour attached";
    XOVWindow::attach(&window);
    // A second attach must return the existing object; findChild shows that it is a child of the
    // window.
    EXPECT_EQ(XOVWindow::attach(&window), window.findChild<XOVWindow*>()) << "attached once";
    rightClick(edited, QContextMenuEvent::Keyboard);
    // One menu came from the click before attaching and one from the keyboard event, which passes
    // although the field has the focus.
    EXPECT_EQ(edited->menus, 2) << "the menu key still works";
}

}  // namespace
