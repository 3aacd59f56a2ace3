// Records every change of the enabled state of the widgets with one object name, also of
// widgets that do not exist yet, so that a test sees states that are already gone again by
// the time it looks.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <vector>

class EnabledRecorder : public QObject {
public:
    explicit EnabledRecorder(const char* objectName) : m_objectName(QLatin1String(objectName)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    const std::vector<bool>& states() const { return m_states; }
    // True once the widget was disabled and then enabled again.
    bool sawDisabledThenEnabled() const {
        for (size_t i = 1; i < m_states.size(); ++i) {
            if (!m_states[i - 1] && m_states[i]) {
                return true;
            }
        }
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && watched->objectName() == m_objectName) {
            m_states.push_back(static_cast<QWidget*>(watched)->isEnabled());
        }
        return false;
    }

private:
    QString m_objectName;
    std::vector<bool> m_states;
};
