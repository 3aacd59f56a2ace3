/*
 * Collects layout, language, keyboard and accessibility faults of a widget tree as a list of
 * readable strings; an empty list means none was found. findProblems is the way in: it audits what
 * is visible, repeats that for the other pages of each visible tab widget, then judges the window
 * as a whole. Each visible widget goes through auditWidget, which picks the checks by its class,
 * and the checks add to one shared problem list through report or directly. The owners of
 * accessible names are also shared across pages, so a name used on two pages is noticed. The
 * widgets need real geometry, because texts are measured against the laid-out rectangles.
 */
#include "WidgetAudit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QtMath>

#include <algorithm>

#include "sim/language/XOVTextTable.h"

namespace {

// Enough rows to see how a view lays out its cells.
constexpr int kMaxAuditedRows = 50;

// A widget without an object name appears under its class name, so two unnamed ones of the same
// class read alike in the problems and equal lines about them merge into one.
QString Describe(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Reached by Tab itself. A widget that hands its focus to another (a combo box to its editor,
// a viewport to its view) is reached through that one; scroll bars belong to their view.
bool TakesTabFocus(const QWidget* widget) {
    // Qt::TabFocus is a single bit that StrongFocus and WheelFocus include, so the mask accepts
    // those as well, while ClickFocus and NoFocus fail it.
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr &&
           qobject_cast<const QScrollBar*>(widget) == nullptr;
}

// A control the user works with. A combo or spin box whose focus goes to its inner editor
// counts itself; other widgets with a focus proxy (a view's viewport, a button box) do not.
// Tab pages are named by their tabs.
bool IsControl(const QWidget* widget) {
    if (qobject_cast<const QTabBar*>(widget) != nullptr ||
        qobject_cast<const QTabWidget*>(widget) != nullptr) {
        return false;
    }
    const QWidget* parent = widget->parentWidget();
    // The inner widget that its parent passes the focus to is left out here, so that the pair is
    // not counted twice and asked for two names.
    if (parent != nullptr && parent->focusProxy() == widget) {
        return false;
    }
    if (widget->focusProxy() != nullptr) {
        return qobject_cast<const QComboBox*>(widget) != nullptr ||
               qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
    }
    return TakesTabFocus(widget);
}

// The name a screen reader reads: the control's own, else the label it is given by. A combo
// box's own name is its current text on this platform, so only a name set on it or its label
// counts.
QString AccessibleName(QWidget* widget, QAccessibleInterface* accessible) {
    // The order matters: a name set on the widget wins, then the one the accessibility interface
    // works out, then that of a related label. An empty result is reported by checkAccessible
    // through checkPresent.
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (accessible == nullptr) {
        return {};
    }
    if (qobject_cast<QComboBox*>(widget) == nullptr) {
        if (const QString own = accessible->text(QAccessible::Name); !own.isEmpty()) {
            return own;
        }
    }
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
        if (!label->text(QAccessible::Name).isEmpty()) {
            return label->text(QAccessible::Name);
        }
    }
    return {};
}

// One Han character is enough: a mixed text such as a Latin product term within a Chinese sentence
// counts as Chinese.
bool HasHan(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}

// The texts of the language in the text table, for those that read alike in both ("UKey").
const QSet<QString>& TableTexts(const QString& lang) {
    // Filled once for each language and kept for the life of the process. A language the table
    // does not have gets an empty set, so it excuses no text.
    static QHash<QString, QSet<QString>> byLanguage;
    if (!byLanguage.contains(lang)) {
        QSet<QString>& texts = byLanguage[lang];
        const std::span<const XOVLanguage> languages = XOVLanguages();
        // The position of a language in XOVLanguages is also the index of its text in every table
        // entry, so both must keep the same order.
        for (size_t i = 0; i < languages.size(); ++i) {
            if (lang == QLatin1String(languages[i].id)) {
                for (const XOVTextEntry& entry : XOVTextTable()) {
                    texts.insert(QString::fromUtf8(entry.texts[i]));
                }
            }
        }
    }
    return byLanguage[lang];
}

// Maps to the coordinates of top, so that widgets with different parents can be compared. top must
// be an ancestor of the widget or the widget itself.
QRect RectIn(const QWidget* widget, const QWidget* top) {
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

// b comes before a when read top to bottom, left to right: b is on a's row and left of it, or
// above it and not in a column further right (whose top may well be higher).
bool ReadsBefore(const QRect& b, const QRect& a) {
    // Sharing a single pixel row makes two widgets one row. With b at x 10 to 59, y 10 to 29 and a
    // at x 100 to 149, y 15 to 34, the rows overlap and 59 < 100, so b reads first. Were b above a
    // but starting at x 300, right of a's edge at 149, it would not count as earlier.
    const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
    return sameRow ? b.right() < a.left() : b.bottom() < a.top() && b.left() <= a.right();
}

}  // namespace

// The widget is only pointed to and must outlive the audit; findProblems keeps the object no
// longer than its own call.
WidgetAudit::WidgetAudit(QWidget* top, QString lang) : m_top(top), m_lang(std::move(lang)) {}

QStringList WidgetAudit::findProblems(QWidget* top, const QString& lang) {
    WidgetAudit audit(top, lang);
    audit.auditVisibleWidgets();
    for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(top)) {
            continue;
        }
        // Remembered because the loop below turns the pages; the caller gets the tab widget back
        // on the page it showed, and the checks of the whole window see that page too.
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page != current) {
                tabs->setCurrentIndex(page);
                // A page that was hidden may still have its layout pending. Delivering the layout
                // requests now gives its widgets their final sizes before they are measured.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                audit.auditVisibleWidgets();
            }
        }
        tabs->setCurrentIndex(current);
    }
    audit.checkDialog();
    audit.checkScreen();
    // Widgets outside the tab pages are audited again for every page, so the same problem may have
    // been added several times.
    audit.m_problems.removeDuplicates();
    return audit.m_problems;
}

// Runs once for each page shown. findChildren does not return m_top itself, hence its separate
// audit, and child windows are passed over because they have their own layout and focus chain.
void WidgetAudit::auditVisibleWidgets() {
    if (!m_top->windowTitle().isEmpty()) {
        checkLanguage(m_top, QStringLiteral("window title"), m_top->windowTitle());
    }
    auditWidget(m_top);
    for (QWidget* widget : m_top->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(m_top) && !widget->isWindow()) {
            auditWidget(widget);
        }
    }
    checkTabOrder();
    checkTabWalk();
}

// Presses Tab for real, by sending key events to the focused widget, and so notices widgets that
// swallow the key, which the focus chain alone in checkTabOrder cannot show. Disabled controls are
// left out, since Tab skips them.
void WidgetAudit::checkTabWalk() {
    QList<QWidget*> controls;
    for (QWidget* widget : m_top->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(m_top) && widget->isEnabled() && TakesTabFocus(widget)) {
            controls.append(widget);
        }
    }
    // With one control, Tab rightly stays where it is.
    if (controls.size() < 2) {
        return;
    }
    QWidget* const before = m_top->focusWidget();
    QWidget* const start = controls.first();
    start->setFocus(Qt::TabFocusReason);
    // Collects what the walk visits. The loop below sends at most one Tab more than there are
    // controls, so three controls get up to four, and a walk that circles without meeting the
    // start still ends.
    QSet<QWidget*> reached = {start};
    QWidget* focus = start;
    // Once round and one step more: Tab must come back to where it started.
    for (qsizetype step = 0; step <= controls.size(); ++step) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &tab);
        QWidget* next = m_top->focusWidget();
        if (next == focus) {
            // The walk cannot go on from here, so controls it has not visited yet are reported as
            // unreached as well.
            report(focus, QStringLiteral("Tab does not leave it (a keyboard trap)"));
            break;
        }
        if (next == start || next == nullptr) {
            break;
        }
        reached.insert(next);
        focus = next;
    }
    for (QWidget* control : controls) {
        if (!reached.contains(control)) {
            report(control, QStringLiteral("Tab never reaches it"));
        }
    }
    // The walk moved the focus; putting it back leaves the dialog as it was for the next page and
    // for checkDialog.
    if (before != nullptr) {
        before->setFocus(Qt::OtherFocusReason);
    }
}

// The accessibility check is independent of the class checks below it, of which at most one branch
// runs.
void WidgetAudit::auditWidget(QWidget* widget) {
    if (IsControl(widget)) {
        checkAccessible(widget);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = label->text();
        // Rich text is skipped because its markup would be measured and searched as if it were
        // shown.
        if (!text.isEmpty() && !Qt::mightBeRichText(text)) {
            // A key's label or a certificate's names are in whatever language they were made.
            if (!label->property("showsKeyData").toBool()) {
                checkLanguage(label, QStringLiteral("text"), text);
            }
            // A wrapping label can break its text over several lines, so the width of one line
            // says nothing about whether it fits.
            if (!label->wordWrap()) {
                checkFits(label, QStringLiteral("text"), text,
                          label->contentsRect().width() - 2 * label->margin());
            }
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        checkButton(button);
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        checkComboBox(box);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty()) {
        checkLanguage(group, QStringLiteral("title"), group->title());
        checkFits(group, QStringLiteral("title"), group->title(), group->contentsRect().width());
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        checkTabs(bar);
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        // QHeaderView is itself a QAbstractItemView, so this branch has to come before the one for
        // views, or headers would be checked as cells.
        checkHeader(header);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        checkCells(view);
    }
}

void WidgetAudit::checkAccessible(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    const QString name = AccessibleName(widget, accessible);
    checkPresent(widget, QStringLiteral("accessible name"), name);
    checkNameIsOwn(widget, name);
    const QString description =
        accessible != nullptr ? accessible->text(QAccessible::Description) : QString();
    // The standard buttons of a button box say what they do by their role.
    if (!description.isEmpty() ||
        qobject_cast<QDialogButtonBox*>(widget->parentWidget()) == nullptr) {
        checkPresent(widget, QStringLiteral("accessible description"), description);
    }
}

void WidgetAudit::checkNameIsOwn(QWidget* widget, const QString& name) {
    // A blank name was already reported as missing by checkPresent; without this return, all
    // nameless controls would also be reported as sharing one name.
    if (name.trimmed().isEmpty()) {
        return;
    }
    const QWidget* owner = m_nameOwners.value(name);
    if (owner == nullptr) {
        m_nameOwners.insert(name, widget);
    } else if (owner != widget) {
        // The first control audited with a name keeps it and the later one is reported. Meeting
        // the same control again on another tab page is no clash.
        report(
            widget,
            QStringLiteral("accessible name \"%1\" is also %2's").arg(name, owner->objectName()));
    }
}

void WidgetAudit::checkPresent(QWidget* widget, const QString& what, const QString& text) {
    if (text.trimmed().isEmpty()) {
        report(widget, QStringLiteral("no %1").arg(what));
    } else {
        checkLanguage(widget, what, text);
    }
}

void WidgetAudit::checkLanguage(QWidget* widget, const QString& what, const QString& text) {
    const bool chinese = m_lang == QLatin1String("2052");
    // A text passes for "2052" if it has a Han character and for other languages if it has none.
    // Failing that, it passes only if the whole text equals a table entry of that language: "UKey"
    // in Chinese needs such an entry.
    if (HasHan(text) == chinese || TableTexts(m_lang).contains(text)) {
        return;
    }
    report(widget, QStringLiteral("%1 \"%2\" is not in language %3").arg(what, text, m_lang));
}

void WidgetAudit::checkFits(QWidget* widget, const QString& what, const QString& text,
                            int available) {
    // TextShowMnemonic measures "&Open" as "Open", since the ampersand only marks the shortcut. A
    // text exactly as wide as its room fits.
    const int needed = widget->fontMetrics().size(Qt::TextShowMnemonic, text.trimmed()).width();
    if (needed > available) {
        report(widget, QStringLiteral("%1 \"%2\" needs %3 px, has %4 px")
                           .arg(what, text.trimmed())
                           .arg(needed)
                           .arg(available));
    }
}

void WidgetAudit::checkButton(QAbstractButton* button) {
    const QString text = button->text();
    if (text.isEmpty()) {
        return;
    }
    checkLanguage(button, QStringLiteral("text"), text);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    // The style keeps a separate contents rectangle for each kind of button, with the indicator of
    // check boxes and radio buttons already taken off. Buttons of other kinds get the language
    // check only.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button) != nullptr) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton*>(button) != nullptr) {
        contents = QStyle::SE_RadioButtonContents;
    } else if (qobject_cast<QPushButton*>(button) == nullptr) {
        return;
    }
    int available = button->style()->subElementRect(contents, &option, button).width();
    if (!button->icon().isNull()) {
        available -= button->iconSize().width();
    }
    checkFits(button, QStringLiteral("text"), text, available);
}

void WidgetAudit::checkComboBox(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    // The edit field leaves out the frame and the arrow. Only the width is judged here, and only
    // for the entry now selected.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    checkFits(box, QStringLiteral("current text"), box->currentText(), field.width());
}

void WidgetAudit::checkTabs(QTabBar* bar) {
    const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty()) {
            continue;
        }
        checkLanguage(bar, QStringLiteral("tab"), bar->tabText(i));
        // The tab rectangle includes the style's padding and the icon, which the text cannot use.
        int available = bar->tabRect(i).width() - padding;
        if (!bar->tabIcon(i).isNull()) {
            available -= bar->iconSize().width();
        }
        checkFits(bar, QStringLiteral("tab"), bar->tabText(i), available);
    }
}

void WidgetAudit::checkHeader(QHeaderView* header) {
    const QAbstractItemModel* model = header->model();
    if (model == nullptr) {
        return;
    }
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        const QString text =
            model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        // A hidden section has size 0, so any title in it would be reported as too wide.
        if (header->isSectionHidden(section) || text.isEmpty()) {
            continue;
        }
        checkLanguage(header, QStringLiteral("column header"), text);
        checkFits(header, QStringLiteral("column header"), text,
                  header->sectionSize(section) - margins);
    }
}

void WidgetAudit::checkCells(QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (model == nullptr) {
        return;
    }
    // Caps the work on long lists: of 200 rows the first 50 are measured, of 20 all of them.
    const int rows = std::min(model->rowCount(view->rootIndex()), kMaxAuditedRows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect cell = view->visualRect(index);
            if (cell.isEmpty() || model->data(index, Qt::DisplayRole).toString().isEmpty()) {
                continue;
            }
            QStyleOptionViewItem option;
            option.initFrom(view);
            // The delegate's hint covers what it draws besides the text, such as an icon and
            // margins, so it is compared with the whole cell width.
            const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (needed > cell.width()) {
                report(view, QStringLiteral("cell (%1, %2) \"%3\" needs %4 px, has %5 px")
                                 .arg(row)
                                 .arg(column)
                                 .arg(model->data(index, Qt::DisplayRole).toString())
                                 .arg(needed)
                                 .arg(cell.width()));
            }
        }
    }
}

void WidgetAudit::checkTabOrder() {
    QList<QWidget*> chain;
    // The focus chain is a ring that normally leads back to m_top. The bound ends the loop even if
    // it does not.
    const qsizetype bound = m_top->findChildren<QWidget*>().size() + 1;
    QWidget* widget = m_top->nextInFocusChain();
    for (qsizetype step = 0; widget != m_top && step < bound; ++step) {
        if (m_top->isAncestorOf(widget) && widget->isVisibleTo(m_top) && TakesTabFocus(widget)) {
            chain.append(widget);
        }
        widget = widget->nextInFocusChain();
    }
    // Tab goes round: one step back, from the last control to the first, is the wrap.
    QStringList backSteps;
    // The modulo pairs the last control with the first. For A, B, C one below the other, the order
    // A, B, C gives one back step, C to A, and passes. The order A, C, B gives two, C to B and B
    // to A, and both are reported, as either may be the wrap.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QWidget* from = chain[i];
        QWidget* to = chain[(i + 1) % chain.size()];
        if (ReadsBefore(RectIn(to, m_top), RectIn(from, m_top))) {
            backSteps.append(QStringLiteral("%1: Tab comes here from %2, which reads after it")
                                 .arg(Describe(to), Describe(from)));
        }
    }
    if (backSteps.size() > 1) {
        m_problems.append(backSteps);
    }
}

void WidgetAudit::checkDialog() {
    if (qobject_cast<QDialog*>(m_top) == nullptr) {
        return;
    }
    const QList<QPushButton*> buttons = m_top->findChildren<QPushButton*>();
    // A dialog without push buttons needs no default one. isVisible also asks that the dialog
    // itself is shown, so it must be open during the audit.
    if (!buttons.isEmpty() &&
        std::none_of(buttons.begin(), buttons.end(), [](const QPushButton* button) {
            return button->isVisible() && button->isDefault();
        })) {
        report(m_top, QStringLiteral("no default button"));
    }
    if (m_top->focusWidget() == nullptr) {
        report(m_top, QStringLiteral("no control has the focus"));
    }
}

void WidgetAudit::checkScreen() {
    // The offscreen platform's screen and font metrics are not a desktop's: sizes are
    // judged on a real X server only.
    const QScreen* screen = m_top->screen();
    if (!m_top->isWindow() || screen == nullptr ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return;
    }
    // A frame and title bar in device pixels, which a scale factor does not enlarge.
    constexpr double kFrameWidth = 16;
    constexpr double kFrameHeight = 40;
    // Qt's sizes are in logical pixels, so the frame is divided by the scale and rounded up. At
    // ratio 1.5 it takes 11 by 27, which leaves 1269 by 693 of an available 1280 by 720.
    const double ratio = m_top->devicePixelRatioF();
    const QSize room = screen->availableGeometry().size() -
                       QSize(qCeil(kFrameWidth / ratio), qCeil(kFrameHeight / ratio));
    // The window manager keeps a window no smaller than its minimum size, where it has one.
    const QSize least =
        m_top->minimumSize().isEmpty() ? m_top->minimumSizeHint() : m_top->minimumSize();
    const auto fits = [&room](const QSize& size) {
        return size.width() <= room.width() && size.height() <= room.height();
    };
    const auto text = [](const QSize& size) {
        return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    };
    // Both sizes count: a window that fits now is still reported if its least size does not.
    if (!fits(m_top->size()) || !fits(least)) {
        report(m_top, QStringLiteral("size %1 (at least %2) exceeds the screen's room %3")
                          .arg(text(m_top->size()), text(least), text(room)));
    }
}

void WidgetAudit::report(QWidget* widget, const QString& problem) {
    m_problems.append(QStringLiteral("%1: %2").arg(Describe(widget), problem));
}
