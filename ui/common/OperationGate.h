// Lets one operation of the window start at a time, and none while any dialog is open. A
// modal session blocks only the user's input: an accessibility tool's press action, or a
// click queued before the dialog opened, still reaches the window's buttons.
#pragma once

#include <functional>

class OperationGate {
public:
    // Whether an operation may start now.
    bool isOpen() const;
    // Runs work when the gate is open, keeping it closed meanwhile; does nothing otherwise.
    void run(const std::function<void()>& work);
    // A slot for a signal connection that runs work through the gate.
    std::function<void()> guard(std::function<void()> work);

private:
    int m_running = 0;
};
