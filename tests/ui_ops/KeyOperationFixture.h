// The window with the real PIN pad over simulated keys, and what the test reads back from
// the key store and the events the tool appended.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "KeyOpsFixture.h"

class KeyOperationFixture : public KeyOpsFixture {
protected:
    KeyOperationFixture();
    ~KeyOperationFixture() override;

    // Creates and plugs the key and opens the window on it; its slot id.
    uint32_t showKey(const KeySpec& spec);
    // Objects of a container on a key.
    size_t objectsOf(const std::string& key, const std::string& container);
    // Whether the tool appended a data-changed event for slotID during the test.
    static bool eventAppendedFor(uint32_t slotID);

    // A step that checks a message box's "title|text" and presses its OK.
    static ModalDriver::Step expectMessage(const QString& titleAndText);
    static void enterPin(QWidget* pad) { typePins(ukeysim::testing::TempStore::kPin)(pad); }
};
