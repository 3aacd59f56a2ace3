// Walks every widget of a window or dialog and lists what a keyboard or screen-reader user
// would trip over, or what a larger font or scale factor cuts off:
// - every control (a widget that takes focus by Tab) has an accessible name and description
//   (the standard buttons of a button box may go without a description), and no two controls
//   share a name;
// - names, descriptions and the texts of labels, buttons, tabs, group boxes and column
//   headers are in the current language;
// - no such text, no combo box text and no table cell is wider than its control, measured
//   with the control's font metrics;
// - Tab moves through the controls in reading order (top to bottom, left to right), reaches
//   every enabled control, leaves each one (a table is one Tab stop) and comes back round;
// - a dialog marks a default button and has a control with focus;
// - the window, and the least size it can be made, fit the screen it is on with room for a
//   window manager's frame (judged on a real X server only, not on the offscreen platform).
// The pages of every tab widget are visited in turn (the current page is restored after).
//
// Usage, on a shown window or on a modal dialog inside a ModalDriver step:
//     EXPECT_THAT(WidgetAudit::findProblems(dialog, lang), testing::IsEmpty());
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QHeaderView;
class QTabBar;
class QWidget;

class WidgetAudit {
public:
    // One readable line per problem ("objectName: what"); empty when the widget tree is sound.
    // `lang` is the language id the texts should be in ("1033", "2052").
    static QStringList findProblems(QWidget* top, const QString& lang);

private:
    WidgetAudit(QWidget* top, QString lang);

    void auditVisibleWidgets();
    void auditWidget(QWidget* widget);
    void checkAccessible(QWidget* widget);
    // Two controls under one name cannot be told apart by a screen-reader user.
    void checkNameIsOwn(QWidget* widget, const QString& name);
    // Reports a missing text or one in another language.
    void checkPresent(QWidget* widget, const QString& what, const QString& text);
    void checkLanguage(QWidget* widget, const QString& what, const QString& text);
    void checkFits(QWidget* widget, const QString& what, const QString& text, int available);
    void checkButton(QAbstractButton* button);
    void checkComboBox(QComboBox* box);
    void checkTabs(QTabBar* bar);
    void checkHeader(QHeaderView* header);
    void checkCells(QAbstractItemView* view);
    void checkTabOrder();
    // Presses Tab from the first control round the window: no trap, no control left out.
    void checkTabWalk();
    void checkDialog();
    void checkScreen();
    void report(QWidget* widget, const QString& problem);

    QWidget* const m_top;
    const QString m_lang;
    QStringList m_problems;
    QHash<QString, const QWidget*> m_nameOwners;
};
