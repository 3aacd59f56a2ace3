/*
 * Runs queued items in order outside the lock; a non-empty deque means that a drain is already
 * scheduled or running.
 */
#include "ui/common/BackgroundQueue.h"

#include <QThreadPool>

#include <utility>

BackgroundQueue::~BackgroundQueue() {
    waitForDone();
}

void BackgroundQueue::async(std::function<void()> work) {
    std::lock_guard guard(m_lock);
    m_items.push_back(std::move(work));
    // Size 1 means the queue was empty and needs a new drain; with 2, the active drain reaches the
    // item itself.
    if (m_items.size() == 1) {
        QThreadPool::globalInstance()->start([this] { drain(); });
    }
}

void BackgroundQueue::waitForDone() {
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [this] { return m_items.empty(); });
}

void BackgroundQueue::drain() {
    std::unique_lock guard(m_lock);
    while (!m_items.empty()) {
        std::function<void()> work = std::move(m_items.front());
        guard.unlock();
        work();
        guard.lock();
        m_items.pop_front();
    }
    m_idle.notify_all();
}
