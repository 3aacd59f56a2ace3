/*
 * Empties the recorded events before and after each test, because that list is shared by the whole
 * process. A key is stored and plugged before its window opens, so the window finds it at once.
 * Object counts are read afresh from the store, never from the window, and an unknown container
 * counts 0.
 */
#include "KeyOperationFixture.h"

#include <algorithm>

#include "AppendedEvents.h"

KeyOperationFixture::KeyOperationFixture() {
    AppendedEvents::clear();
}

KeyOperationFixture::~KeyOperationFixture() {
    AppendedEvents::clear();
}

uint32_t KeyOperationFixture::showKey(const KeySpec& spec) {
    createKey(spec);
    const uint32_t slot = plug(spec.name);
    openWindow(1);
    return slot;
}

size_t KeyOperationFixture::objectsOf(const std::string& key, const std::string& container) {
    return store.store()
        .readKey(key)
        .findObjects(
            {{ukeysim::KeyObject::kContainerName, ukeysim::KeyObject::textValue(container)}})
        .size();
}

bool KeyOperationFixture::eventAppendedFor(uint32_t slotID) {
    const std::vector<uint32_t> events = AppendedEvents::recorded();
    return std::find(events.begin(), events.end(), slotID) != events.end();
}

ModalDriver::Step KeyOperationFixture::expectMessage(const QString& titleAndText) {
    // The text is copied into the step, which runs after the caller's string may be gone.
    return [titleAndText](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle() + QLatin1Char('|') + ModalDriver::textOf(modal),
                  titleAndText);
        ModalDriver::accept(modal);
    };
}
