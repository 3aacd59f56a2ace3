#include "sim/store/KeyFileMemo.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "sim/store/KeyFile.h"

namespace ukeysim {

namespace {

// Far more key files than a process uses at once; a store folder given up (a test's) must
// not keep its keys for the life of the process.
constexpr size_t kMaxFiles = 64;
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

// Never destroyed: a thread may still read a key while the process exits.
std::unordered_map<std::string, Parsed>& memo() {
    static auto* parsed = new std::unordered_map<std::string, Parsed>;
    return *parsed;
}

}  // namespace

VirtualKey KeyFileMemo::parse(const std::filesystem::path& file, const std::string& text,
                              std::string_view source) {
    {
        const std::lock_guard lock(memoMutex());
        const auto known = memo().find(file.string());
        if (known != memo().end() && known->second.text == text) {
            return *known->second.key;
        }
    }
    auto key = std::make_shared<const VirtualKey>(KeyFile::fromJson(text, source));
    if (text.size() > kMaxTextBytes) {
        return *key;
    }
    const std::lock_guard lock(memoMutex());
    if (memo().size() >= kMaxFiles) {
        memo().clear();
    }
    memo().insert_or_assign(file.string(), Parsed{text, key});
    return *key;
}

}  // namespace ukeysim
