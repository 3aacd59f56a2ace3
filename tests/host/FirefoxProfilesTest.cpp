/*
 * Tests how FirefoxProfiles::parse turns the text of a profiles.ini into profile names and
 * folders. The texts are fed in as string streams: a table of small cases is compared whole, in
 * order, with the expected pairs, and one generated text probes the limits on line length and
 * number of profiles.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/FirefoxProfiles.h"

namespace {

struct IniCase {
    const char* what;
    const char* ini;
    std::vector<std::pair<std::string, std::string>> profiles;  // name, folder
};

// An empty list means the group is dropped. "Profiles/x/../y" is kept as Profiles/y because it
// stays below the ini's folder, while "../../etc" would resolve to /home/u/etc, outside it.
const IniCase kIniCases[] = {
    {"relative and absolute",
     "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\n"
     "Path=abc.default-esr\n\n[Profile1]\r\nName = work\r\nIsRelative=0\r\nPath=/srv/ff/work\r\n",
     {{"default-esr", "/home/u/.mozilla/firefox/abc.default-esr"}, {"work", "/srv/ff/work"}}},
    {"a relative folder below the ini's",
     "[Profile0]\nName=a\nPath=Profiles/x/../y\n",
     {{"a", "/home/u/.mozilla/firefox/Profiles/y"}}},
    {"no IsRelative means relative",
     "[Profile0]\nName=a\nPath=p\n",
     {{"a", "/home/u/.mozilla/firefox/p"}}},
    {"leaving the ini's folder", "[Profile0]\nName=a\nPath=../../etc\n", {}},
    {"an absolute path said to be relative", "[Profile0]\nName=a\nIsRelative=1\nPath=/etc\n", {}},
    {"a relative path said to be absolute", "[Profile0]\nName=a\nIsRelative=0\nPath=p\n", {}},
    {"no path", "[Profile0]\nName=a\n", {}},
    {"other groups' keys", "[Install4F96]\nDefault=x\n[General]\nPath=y\n", {}},
    {"keys before any group",
     "Path=p\nName=n\n[Profile9]\nPath=q\n",
     {{"", "/home/u/.mozilla/firefox/q"}}},
};

TEST(FirefoxProfilesTest, ReadsEachProfileGroupsFolderWithinBounds) {
    for (const IniCase& c : kIniCases) {
        std::istringstream ini(c.ini);
        std::vector<std::pair<std::string, std::string>> found;
        for (const FirefoxProfiles::Profile& profile :
             FirefoxProfiles::parse(ini, "/home/u/.mozilla/firefox")) {
            found.emplace_back(profile.name, profile.folder.string());
        }
        EXPECT_EQ(found, c.profiles) << c.what;
    }
}

TEST(FirefoxProfilesTest, TakesOnlySoManyProfilesAndSkipsOverlongLines) {
    // The name line exceeds the limit and is skipped alone: its group still yields a profile, with
    // an empty name.
    std::string text = "[Profile0]\nName=" + std::string(5000, 'n') + "\nPath=long\n";
    // With Profile0 the text holds kMaxProfiles + 10 groups, ten more than may be returned.
    for (size_t i = 1; i < FirefoxProfiles::kMaxProfiles + 10; ++i) {
        text += "[Profile" + std::to_string(i) + "]\nPath=p" + std::to_string(i) + "\n";
    }
    std::istringstream ini(text);
    const std::vector<FirefoxProfiles::Profile> profiles = FirefoxProfiles::parse(ini, "/b");
    ASSERT_EQ(profiles.size(), FirefoxProfiles::kMaxProfiles);
    EXPECT_EQ(profiles[0].name, "");
}

}  // namespace
