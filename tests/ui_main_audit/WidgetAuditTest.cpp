// The walk finds each fault it is built for, in a small dialog that has that one fault.
#include <gmock/gmock.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cctype>
#include <functional>
#include <string>

#include "WidgetAudit.h"

namespace {

// Numbers the names of widgets added without one.
int g_unnamedControls = 0;

// name: null gives the widget a name of its own ("Control 1", "Control 2", ...).
template <typename T>
T* Add(QDialog& dialog, T* widget, const char* name = nullptr, const char* description = "What") {
    // The counter moves on only for widgets added without a name, so generated names stay distinct
    // within a run. A repeated name would be reported as a fault of its own and hide the one the
    // case is about.
    widget->setAccessibleName(name != nullptr
                                  ? QString::fromUtf8(name)
                                  : QStringLiteral("Control %1").arg(++g_unnamedControls));
    widget->setAccessibleDescription(QString::fromUtf8(description));
    // Needs a layout on the dialog, which the test body installs before it calls build. Widgets
    // stand from left to right in the order they are added, and the Tab cases rely on that.
    dialog.layout()->addWidget(widget);
    return widget;
}

// OK (the default button) and Cancel, with English names.
void AddButtons(QDialog& dialog) {
    // Without a default button a dialog would also be reported for lacking one, so cases that test
    // something else call this or set a default themselves.
    Add(dialog, new QPushButton(QStringLiteral("OK")))->setDefault(true);
    Add(dialog, new QPushButton(QStringLiteral("Cancel")));
}

// One small dialog and the single problem the walk must report for it. build gets a dialog that
// has an empty horizontal layout and is not shown yet.
struct Case {
    const char* fault;
    const char* lang;
    std::function<void(QDialog&)> build;
    const char* expected;  // part of the one problem reported; empty: none
};

const Case kCases[] = {
    {"none", "1033",
     [](QDialog& d) {
         Add(d, new QLineEdit)->setFocus();
         AddButtons(d);
     },
     ""},
    {"chinese texts in Chinese", "2052",
     [](QDialog& d) {
         // Name and description are given in Chinese because the generated name and the default
         // description are English, which this language setting would report.
         Add(d, new QPushButton(QString::fromUtf8("确定")), "确定", "关闭窗口")->setDefault(true);
         Add(d, new QLabel(QStringLiteral("UKey")));  // reads alike in both languages
     },
     ""},
    {"clipped button", "1033",
     [](QDialog& d) {
         AddButtons(d);
         Add(d, new QPushButton(QStringLiteral("A rather long caption")))->setFixedWidth(40);
     },
     "text \"A rather long caption\" needs"},
    {"clipped label on a hidden tab page", "1033",
     [](QDialog& d) {
         AddButtons(d);
         auto* tabs = Add(d, new QTabWidget);
         tabs->addTab(new QWidget, QStringLiteral("First"));
         auto* label = new QLabel(QStringLiteral("A label that is cut off"));
         label->setObjectName(QStringLiteral("hiddenLabel"));
         label->setMaximumWidth(30);
         // The label sits on the second page, which is never made current, so the case passes only
         // if the walk also measures pages that are not showing.
         auto* page = new QWidget;
         (new QHBoxLayout(page))->addWidget(label);
         tabs->addTab(page, QStringLiteral("Second"));
     },
     "hiddenLabel: text"},
    {"clipped column header and cell", "1033",
     [](QDialog& d) {
         AddButtons(d);
         auto* table = Add(d, new QTableWidget(1, 1));
         table->setHorizontalHeaderLabels({QStringLiteral("A very long column title")});
         table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A very long cell text here")));
         // A fixed section keeps the 40 pixels set next. Both the header and the cell are too long
         // for them, so the expected text is just the word that a report on either would contain.
         table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
         table->setColumnWidth(0, 40);
     },
     "needs"},
    {"control without description", "1033",
     [](QDialog& d) {
         AddButtons(d);
         // No object name is set here, so the report has to fall back on the class name, as the
         // expected text shows.
         Add(d, new QLineEdit, "Label", "");
     },
     "QLineEdit: no accessible description"},
    {"name in the other language", "2052",
     [](QDialog& d) {
         Add(d, new QPushButton(QString::fromUtf8("确定")), "Confirm", "关闭窗口")
             ->setDefault(true);
     },
     "accessible name \"Confirm\" is not in language 2052"},
    {"two controls under one name", "1033",
     [](QDialog& d) {
         AddButtons(d);
         Add(d, new QLineEdit, "Key details");
         // Only the later of the two widgets gets an object name, since the problem is expected on
         // the one that repeats a name already seen.
         Add(d, new QLineEdit, "Key details")->setObjectName(QStringLiteral("second"));
     },
     "second: accessible name \"Key details\" is also"},
    {"Tab runs against the layout", "1033",
     [](QDialog& d) {
         auto* ok = Add(d, new QPushButton(QStringLiteral("OK")));
         ok->setDefault(true);
         auto* cancel = Add(d, new QPushButton(QStringLiteral("Cancel")));
         cancel->setObjectName(QStringLiteral("cancel"));
         auto* edit = Add(d, new QLineEdit);
         // The two calls chain the focus as edit, cancel, ok, while the layout shows ok, cancel,
         // edit.
         QWidget::setTabOrder(edit, cancel);
         QWidget::setTabOrder(cancel, ok);
     },
     "Tab comes here from"},
    {"table that keeps Tab", "1033",
     [](QDialog& d) {
         AddButtons(d);
         // A table view moves between its cells on Tab by default, so the focus stays inside it.
         auto* table = Add(d, new QTableWidget(2, 2));
         table->setObjectName(QStringLiteral("trap"));
     },
     "trap: Tab does not leave it"},
    {"no default button", "1033",
     [](QDialog& d) {
         for (const char* text : {"OK", "Cancel"}) {
             // A push button in a dialog is auto-default unless told otherwise, and the dialog
             // makes the first such button its default when shown. Both must opt out for the fault
             // to exist.
             Add(d, new QPushButton(QLatin1String(text)))->setAutoDefault(false);
         }
     },
     "no default button"},
};

class WidgetAuditTest : public testing::TestWithParam<Case> {};

TEST_P(WidgetAuditTest, ReportsTheOneFault) {
    QDialog dialog;
    new QHBoxLayout(&dialog);
    GetParam().build(dialog);
    dialog.show();
    // Sizes are settled only once the dialog is on screen, and the clipping checks measure them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList problems = WidgetAudit::findProblems(&dialog, QLatin1String(GetParam().lang));
    const std::string all = problems.join(QLatin1Char('\n')).toStdString();
    // Every string contains the empty string, so a case without a fault must compare the whole
    // list instead of searching in it.
    if (*GetParam().expected == '\0') {
        EXPECT_EQ(all, "");
    } else {
        ASSERT_FALSE(problems.isEmpty());
        // Only the first problem is matched; the complete list is printed when the match fails.
        EXPECT_THAT(problems.first().toStdString(), testing::HasSubstr(GetParam().expected)) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WidgetAuditTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "clipped button" becomes "clipped_button". The cast matters because
                             // isalnum is undefined for negative char values.
                             std::string name = info.param.fault;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
