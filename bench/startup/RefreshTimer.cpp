/*
 * Runs on single-shot timers and an application-wide event filter, with m_phase telling the filter
 * what an event means. A press moves from Waiting to Pressed at the click, to Painting once the
 * button has been disabled and enabled again with the full list, to Trailing at the next repaint
 * request, and back to Waiting after the trailing pause. Once enough times are stored, both lists
 * are written and the application exits.
 */
#include "bench/startup/RefreshTimer.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include "bench/startup/StartupProbe.h"

namespace {

constexpr int kSettleMs = 1000;
constexpr int kLookMs = 20;
// A refresh's repaints are counted until the window has been this long without one.
constexpr int kTrailingMs = 300;

}  // namespace

RefreshTimer::RefreshTimer(QString outputPath, int keys, int presses)
    : m_outputPath(std::move(outputPath)), m_keys(keys), m_presses(presses) {
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kLookMs, this, &RefreshTimer::startWhenShown);
}

bool RefreshTimer::listShown() {
    const QComboBox* box = m_keyBox.get();
    return box != nullptr && box->count() == m_keys && box->currentIndex() >= 0;
}

void RefreshTimer::startWhenShown() {
    if (!listShown() || m_button.get() == nullptr || !m_button.get()->isEnabled()) {
        QTimer::singleShot(kLookMs, this, &RefreshTimer::startWhenShown);
        return;
    }
    m_phase = Phase::Waiting;
    QTimer::singleShot(kSettleMs, this, &RefreshTimer::press);
}

void RefreshTimer::press() {
    if (static_cast<int>(m_refreshMs.size()) == m_presses) {
        writeAndQuit();
        return;
    }
    m_phase = Phase::Pressed;
    // The state is reset before the click, because click() runs the button's handlers directly and
    // the filter may see the button disabled before it returns.
    m_sawDisabled = false;
    m_repaints = 0;
    m_pressedAt = StartupProbe::nowNs();
    m_button.get()->click();
}

bool RefreshTimer::eventFilter(QObject* watched, QEvent* event) {
    if (m_phase == Phase::Pressed && watched == m_button.get() &&
        event->type() == QEvent::EnabledChange) {
        // Being enabled counts only after the button was seen disabled during this press.
        m_sawDisabled = m_sawDisabled || !m_button.get()->isEnabled();
        if (m_sawDisabled && m_button.get()->isEnabled() && listShown()) {
            m_phase = Phase::Painting;
        }
    } else if (event->type() == QEvent::UpdateRequest && m_phase != Phase::Waiting &&
               m_phase != Phase::Starting && qobject_cast<QWidget*>(watched) != nullptr &&
               static_cast<QWidget*>(watched)->isWindow()) {
        ++m_repaints;
        if (m_phase == Phase::Painting) {
            m_phase = Phase::Trailing;
            // Stamped once this repaint has been flushed.
            QTimer::singleShot(0, this, [this] {
                // For example, 12,500,000 ns since the click are stored as 12.5 ms.
                m_refreshMs.push_back(static_cast<double>(StartupProbe::nowNs() - m_pressedAt) /
                                      1e6);
                QTimer::singleShot(kTrailingMs, this, &RefreshTimer::pressDone);
            });
        }
    }
    // The event goes on to its receiver, so the filter only observes and the repaint still takes
    // place.
    return false;
}

void RefreshTimer::pressDone() {
    m_repaintCounts.push_back(m_repaints);
    m_phase = Phase::Waiting;
    QTimer::singleShot(0, this, &RefreshTimer::press);
}

void RefreshTimer::writeAndQuit() {
    QJsonArray times;
    QJsonArray repaints;
    // pressDone() adds the repaint count before press() checks the total, so both lists are
    // equally long here.
    for (size_t index = 0; index < m_refreshMs.size(); ++index) {
        times.append(m_refreshMs[index]);
        repaints.append(m_repaintCounts[index]);
    }
    QFile output(m_outputPath);
    if (output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        output.write(QJsonDocument(QJsonObject{{QStringLiteral("refreshMs"), times},
                                               {QStringLiteral("repaints"), repaints}})
                         .toJson(QJsonDocument::Compact));
    }
    QCoreApplication::exit(0);
}
