// Keeps a top-level window within the screen it opens on. Sizes designed at scale factor 1
// double at scale factor 2, where a 1280×1024 screen offers the window 640×512: a designed
// minimum larger than that would put the window's own buttons off the screen and refuse
// every resize. The window then gets what the screen has and its views scroll.
#pragma once

#include <QSize>

class QScreen;
class QWidget;

namespace ScreenFit {

// What a window may take of the screen: its available area less the room of a window
// manager's frame and title bar.
QSize room(const QScreen& screen);
// Bounds the window's minimum and its size to the room of its screen.
void fit(QWidget& window);

}  // namespace ScreenFit
