/*
 * Checks which values ModuleSetting::choose takes as a module and how it treats the setting file.
 * A value is tried twice, first as the command line's choice and then stored in the file with an
 * empty command line, and both ways must agree. The fixture gives a test its own folder with a
 * dummy module in it; the setting file does not exist until WriteSetting or the test creates it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "app/ModuleSetting.h"

namespace fs = std::filesystem;

namespace {

using Refusal = ModuleSetting::Refusal;

class ModuleSettingTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/modulesettingXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module.so";
        std::ofstream(m_module) << "not really a module";
        m_setting = m_dir / "UKeyTool.conf";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void WriteSetting(const std::string& value) {
        std::ofstream(m_setting) << "[General]\nTokenModule=" << value << "\n";
    }

    fs::path m_dir;
    fs::path m_module;
    fs::path m_setting;
};

}  // namespace

TEST_F(ModuleSettingTest, OnlyAnAbsolutePathToAFileOrADocumentedWordIsTaken) {
    struct Case {
        std::string value;
        bool taken;
    };
    const std::string folder = m_dir.string();
    const Case cases[] = {
        {m_module.string(), true},
        {"p11-kit-proxy", true},
        {"maker", true},
        {"module.so", false},  // relative: searched for by the loader
        {"./module.so", false},
        {folder, false},  // a folder
        {folder + "/missing.so", false},
        {"/dev/zero", false},                   // not a regular file
        {"/" + std::string(5000, 'a'), false},  // longer than any path
        {std::string("/tmp/a\0b", 8), false},
        {"", true},  // nothing chosen: the UKey
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, or the 5000-character path would flood a failure message.
        SCOPED_TRACE(c.value.substr(0, 40));
        const ModuleSetting::Choice fromCommandLine = ModuleSetting::choose(c.value, m_setting);
        // An empty command line value falls through to the file, which still holds the refused
        // value of the round before; only the second call can judge the empty case.
        if (!c.value.empty()) {
            EXPECT_EQ(fromCommandLine.refusal == Refusal::None, c.taken);
            EXPECT_TRUE(fromCommandLine.fromCommandLine);
        }
        WriteSetting(c.value);
        const ModuleSetting::Choice fromFile = ModuleSetting::choose("", m_setting);
        EXPECT_EQ(fromFile.refusal == Refusal::None, c.taken);
        EXPECT_FALSE(fromFile.fromCommandLine);
        EXPECT_EQ(fromFile.module, c.taken ? c.value : std::string());
    }
}

TEST_F(ModuleSettingTest, ASettingFileThatIsNoSmallRegularFileIsNotRead) {
    // A value far beyond any path length, in a file beyond the bound.
    WriteSetting(std::string(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(ModuleSetting::choose("", m_setting).refusal, Refusal::SettingFile);

    fs::remove(m_setting);
    EXPECT_EQ(ModuleSetting::choose("", m_setting).refusal, Refusal::None) << "no file";
    EXPECT_EQ(ModuleSetting::choose("", m_setting).module, "");

    ASSERT_EQ(mkfifo(m_setting.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async,
                              [this] { return ModuleSetting::choose("", m_setting).refusal; });
    // The future of std::async waits for its thread when destroyed, so returning with the read
    // still blocked would hang the whole test program.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::ofstream(m_setting) << "";  // lets the blocked read go, so the test ends
        FAIL() << "reading a FIFO as the setting file blocks";
    }
    EXPECT_EQ(reading.get(), Refusal::SettingFile);
    // The command line's choice does not need the file.
    EXPECT_EQ(ModuleSetting::choose(m_module.string(), m_setting).refusal, Refusal::None);
}
