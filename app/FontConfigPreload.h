// Loads fontconfig's configuration and font caches on a thread of its own while the
// application object connects to the display. The first text the window measures needs them,
// and loading them, mostly parsing the configuration's XML, is the largest single step of the
// start: a quarter of the main thread's work before the first paint, otherwise done then.
#pragma once

#include <thread>

class FontConfigPreload {
public:
    // Starts loading; made before the application object.
    FontConfigPreload();
    // Waits for the load, which wait() may have done already.
    ~FontConfigPreload();

    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Waits until fontconfig is loaded. Called before anything measures text: fontconfig
    // lets two threads load it at once, each doing the whole work, and keeps one result.
    void wait();

private:
    std::thread m_load;
};
