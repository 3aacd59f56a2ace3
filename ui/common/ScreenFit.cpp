#include "ui/common/ScreenFit.h"

#include <QScreen>
#include <QWidget>

namespace {

// A frame and title bar, in the window's own (scaled) pixels at scale factor 1; a window
// manager draws them in device pixels, so at larger factors they take less.
constexpr int kFrameWidth = 24;
constexpr int kFrameHeight = 48;

}  // namespace

QSize ScreenFit::room(const QScreen& screen) {
    return screen.availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
}

void ScreenFit::fit(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QSize fits = room(*screen);
    window.setMinimumSize(window.minimumSize().boundedTo(fits));
    window.resize(window.size().boundedTo(fits).expandedTo(window.minimumSize()));
}
