#include "sim/store/KeyFileMemo.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "sim/store/KeyFile.h"

namespace ukeysim {

namespace {

// More key files than a process reads in one listing, so that a listing of many keys finds
// every one parsed from the last; the texts held stay within a budget, and a store folder
// given up (a test's) must not keep its keys for the life of the process.
constexpr size_t kMaxFiles = 1024;
constexpr size_t kMaxHeldBytes = 64 << 20;
// Key files of ordinary size; a huge one is parsed each time rather than held.
constexpr size_t kMaxTextBytes = 1 << 20;

struct Parsed {
    std::string text;
    std::shared_ptr<const VirtualKey> key;
};

std::mutex& memoMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Memo {
    std::unordered_map<std::string, Parsed> byFile;
    size_t heldBytes = 0;
};

// Never destroyed: a thread may still read a key while the process exits.
Memo& memo() {
    static auto* parsed = new Memo;
    return *parsed;
}

}  // namespace

VirtualKey KeyFileMemo::parse(const std::filesystem::path& file, const std::string& text,
                              std::string_view source) {
    {
        const std::lock_guard lock(memoMutex());
        const auto known = memo().byFile.find(file.string());
        if (known != memo().byFile.end() && known->second.text == text) {
            return *known->second.key;
        }
    }
    auto key = std::make_shared<const VirtualKey>(KeyFile::fromJson(text, source));
    if (text.size() > kMaxTextBytes) {
        return *key;
    }
    const std::lock_guard lock(memoMutex());
    Memo& held = memo();
    if (const auto old = held.byFile.find(file.string()); old != held.byFile.end()) {
        held.heldBytes -= old->second.text.size();
        held.byFile.erase(old);
    }
    if (held.byFile.size() >= kMaxFiles || held.heldBytes + text.size() > kMaxHeldBytes) {
        held.byFile.clear();
        held.heldBytes = 0;
    }
    held.heldBytes += text.size();
    held.byFile.emplace(file.string(), Parsed{text, key});
    return *key;
}

}  // namespace ukeysim
