#include "ui/common/BackgroundQueue.h"

#include <QThreadPool>

BackgroundQueue::~BackgroundQueue() {
    waitForDone();
}

void BackgroundQueue::async(std::function<void()> work) {
    {
        std::lock_guard guard(m_lock);
        ++m_pending;
    }
    QThreadPool::globalInstance()->start([this, work = std::move(work)] {
        work();
        finished();
    });
}

void BackgroundQueue::waitForDone() {
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [this] { return m_pending == 0; });
}

void BackgroundQueue::finished() {
    std::lock_guard guard(m_lock);
    if (--m_pending == 0) {
        m_idle.notify_all();
    }
}
