// Gives a window the behaviour that a right click into the text field being edited shows
// no context menu (the field's menu would offer to paste into a PIN or label field from
// anywhere); right clicks elsewhere in the window work as usual. It lives as long as the
// window.
#pragma once

#include <QObject>

class QWidget;

class XOVWindow : public QObject {
    Q_OBJECT

public:
    // Attaches the behaviour to `window` (once per window).
    static XOVWindow* attach(QWidget* window);

    // True when a right click on `receiver` is to be dropped: it is the window's text
    // editor that has the focus.
    static bool dropsRightClickOn(const QWidget* receiver);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit XOVWindow(QWidget* window);

    QWidget* m_window;
};
