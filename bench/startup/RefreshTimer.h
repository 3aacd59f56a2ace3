// Presses the tool's Refresh button a number of times once the window shows its keys, and
// times each press until the reloaded list has reached the screen: from the click to the
// end of the first repaint after the button is enabled again with every key listed. Also
// counts the window's repaints (backing store flushes) from the click until a moment after
// that. Writes {"refreshMs": [...], "repaints": [...]} and quits.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

#include "bench/startup/WindowWidgets.h"

class QComboBox;
class QPushButton;

class RefreshTimer : public QObject {
    Q_OBJECT

public:
    RefreshTimer(QString outputPath, int keys, int presses);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase { Starting, Waiting, Pressed, Painting, Trailing };

    bool listShown();
    void startWhenShown();
    void press();
    void pressDone();
    void writeAndQuit();

    const QString m_outputPath;
    const int m_keys;
    const int m_presses;
    FoundWidget<QComboBox> m_keyBox{QStringLiteral("cboxSelectedUkey")};
    FoundWidget<QPushButton> m_button{QStringLiteral("mBtnRefresh")};
    Phase m_phase = Phase::Starting;
    bool m_sawDisabled = false;
    std::int64_t m_pressedAt = 0;
    int m_repaints = 0;
    std::vector<double> m_refreshMs;
    std::vector<int> m_repaintCounts;
};
