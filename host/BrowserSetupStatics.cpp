// BrowserSetup's static functions, which the window's program uses too: apart from the set-up's
// work through NSS, so that program does not link NSS.
#include "host/BrowserSetup.h"

#include <array>
#include <utility>

#include "host/HostText.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOrigin = "$ORIGIN";

constexpr std::array<std::pair<BrowserSetup::Outcome, std::string_view>, 12> kWords = {{
    {BrowserSetup::Outcome::Added, "added"},
    {BrowserSetup::Outcome::Updated, "updated"},
    {BrowserSetup::Outcome::AlreadyThere, "already-there"},
    {BrowserSetup::Outcome::Removed, "removed"},
    {BrowserSetup::Outcome::NotThere, "not-there"},
    {BrowserSetup::Outcome::Registered, "registered"},
    {BrowserSetup::Outcome::NotRegistered, "not-registered"},
    {BrowserSetup::Outcome::Missing, "missing"},
    {BrowserSetup::Outcome::Locked, "locked"},
    {BrowserSetup::Outcome::Damaged, "damaged"},
    {BrowserSetup::Outcome::ReadOnly, "read-only"},
    {BrowserSetup::Outcome::Failed, "failed"},
}};

}  // namespace

std::string BrowserSetup::installedPath(const std::string& library) {
    if (!library.starts_with(kOrigin)) {
        return HostText::resolved(library).string();
    }
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return HostText::resolved(program.parent_path().string() + library.substr(kOrigin.size()))
        .string();
}

bool BrowserSetup::isFailure(Outcome outcome) {
    return outcome == Outcome::Locked || outcome == Outcome::Damaged ||
           outcome == Outcome::ReadOnly || outcome == Outcome::Failed;
}

std::string_view BrowserSetup::word(Outcome outcome) {
    for (const auto& [known, word] : kWords) {
        if (known == outcome) {
            return word;
        }
    }
    return "failed";
}

std::optional<BrowserSetup::Outcome> BrowserSetup::outcomeOf(std::string_view word) {
    for (const auto& [outcome, known] : kWords) {
        if (known == word) {
            return outcome;
        }
    }
    return std::nullopt;
}
