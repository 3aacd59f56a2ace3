#include "app/FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

// A failed load is not kept: Qt's own call loads again and handles the failure.
FontConfigPreload::FontConfigPreload() : m_load([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() {
    wait();
}

void FontConfigPreload::wait() {
    if (m_load.joinable()) {
        m_load.join();
    }
}
