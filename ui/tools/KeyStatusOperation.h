// The status check of the chosen key: asks the key afresh whether it answers and how its PIN
// stands, checks the certificates shown for it, and shows the verdicts in a window of their
// own. Clean Up in that window runs the clearing once the window has closed.
#pragma once

#include <functional>
#include <memory>

class KeyOperationContext;
class KeyStatusWindowController;

class KeyStatusOperation {
public:
    KeyStatusOperation(KeyOperationContext& context, std::function<void()> cleanUp);
    ~KeyStatusOperation();

    void btnSysCheck();

private:
    KeyOperationContext& m_context;
    const std::function<void()> m_cleanUp;
    // The open window, kept so that pulling its key closes it.
    std::unique_ptr<KeyStatusWindowController> m_window;
};
