// A push button that looks as the style draws it, with its title drawn from a layout it keeps:
// the window's Refresh button is disabled and enabled again around every plug and pull, and
// the style lays the title's text out and shapes it anew for each of those repaints.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>
#include <QTextLayout>
#include <memory>

class KeptTitleButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The title's one line, laid out for the button's text, font and direction as drawText
    // lays it out.
    QTextLine titleLine();

    QString m_laidOutText;
    QFont m_laidOutFont;
    Qt::LayoutDirection m_laidOutDirection = Qt::LeftToRight;
    std::unique_ptr<QTextLayout> m_layout;
};
