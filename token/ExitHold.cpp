#include "token/ExitHold.h"

#include <cstdlib>
#include <vector>

namespace {

struct Held {
    std::mutex lock;
    // Kept after they are taken: a thread may still wait on any of them.
    std::vector<std::shared_ptr<std::timed_mutex>> locks;
    size_t taken = 0;
};

// Never destroyed: the handlers read it as the process ends.
Held& held() {
    static auto* locks = new Held;
    return *locks;
}

}  // namespace

void ExitHold::Add(std::shared_ptr<std::timed_mutex> lock) {
    Held& all = held();
    std::lock_guard guard(all.lock);
    all.locks.push_back(std::move(lock));
    std::atexit(HoldAll);
}

void ExitHold::HoldAll() {
    Held& all = held();
    std::lock_guard guard(all.lock);
    // The first handler to run takes them all, each once.
    for (; all.taken < all.locks.size(); ++all.taken) {
        (void)all.locks[all.taken]->try_lock_for(kWait);
    }
}
