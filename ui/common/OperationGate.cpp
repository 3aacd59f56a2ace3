/*
 * Runs a piece of work only while no other runs through the same gate and no modal widget is
 * active.
 */
#include "ui/common/OperationGate.h"

#include <QApplication>

bool OperationGate::isOpen() const {
    return m_running == 0 && QApplication::activeModalWidget() == nullptr;
}

void OperationGate::run(const std::function<void()>& work) {
    if (!isOpen()) {
        return;
    }
    ++m_running;
    // Released however the work ends.
    struct Release {
        int& running;
        ~Release() { --running; }
    } release{m_running};
    work();
}

std::function<void()> OperationGate::guard(std::function<void()> work) {
    // The returned function holds this gate by pointer, so the gate must outlive the connections
    // that use it.
    return [this, work = std::move(work)] { run(work); };
}
