// Finds the widgets the probes watch in the application's windows, once each.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

template <typename Widget>
class FoundWidget {
public:
    // Without a name, findChild matches on the type alone.
    explicit FoundWidget(QString name = QString()) : m_name(std::move(name)) {}

    Widget* get() {
        // The QPointer turns null when its widget is destroyed, so the next call searches again;
        // until a widget is found, every call searches and returns null.
        if (m_widget.isNull()) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* widget = window->findChild<Widget*>(m_name)) {
                    m_widget = widget;
                    break;
                }
            }
        }
        return m_widget.data();
    }

private:
    const QString m_name;
    QPointer<Widget> m_widget;
};
