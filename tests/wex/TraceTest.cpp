/*
 * Drives the trace through its call operator and its macro and compares the exact text that comes
 * out. Most cases redirect stdout around the call, while the file case reads back a log in a
 * temporary directory. Together they pin down which levels pass, which header pieces the flags
 * select, and where an overlong line is cut. The final test covers the error codes and locking of
 * the critical section.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "wex/CCriticalSection.h"
#include "wex/CTraceFileAndLineInfo.h"
#include "wex/CWexException.h"

using WEX::CTraceCategory;
using WEX::CTraceFileAndLineInfo;

namespace {

// Forwards each case's format as the trace's own callers pass theirs; the cases' formats are
// literals of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::string Captured(const CTraceFileAndLineInfo& at, const CTraceCategory* category,
                     uint32_t level, const char* format, Args... args) {
    // Capturing is global to the process and ends only with GetCapturedStdout, so calls of this
    // helper cannot be nested inside another capture.
    testing::internal::CaptureStdout();
    at(category, level, format, args...);
    return testing::internal::GetCapturedStdout();
}
#pragma GCC diagnostic pop

struct LevelCase {
    const CTraceCategory* category;
    uint32_t level;
    bool written;
};

}  // namespace

// A category's own level is the highest it writes: the tool category passes 3 and drops 4, while
// the general one passes 0 and 4 and drops 7.
TEST(TraceTest, LevelEqualIsWrittenAndAboveIsDropped) {
    const LevelCase cases[] = {
        {&g_MivraToolTrace, 3, true},      {&g_MivraToolTrace, 4, false},
        {&g_MivraToolTrace, 5, false},     {&WEX::wexTraceGeneral, 4, true},
        {&WEX::wexTraceGeneral, 7, false}, {&WEX::wexTraceGeneral, 0, true},
    };
    for (const LevelCase& c : cases) {
        const std::string out =
            Captured(CTraceFileAndLineInfo("a.cpp", 1), c.category, c.level, "m");
        EXPECT_EQ(!out.empty(), c.written) << c.level;
    }
}

TEST(TraceTest, HeaderPiecesFollowTheFlags) {
    struct Case {
        uint32_t flags;
        const char* file;
        const char* expected;
    };
    // Comparing rows shows the flags at work: 0x51 differs from 0x11 by 0x40, which removes the
    // level, and 0x19 differs by 0x08, which keeps the directories. A null file drops the whole
    // file piece, line number included.
    const Case cases[] = {
        {0x11, "/src/token/CMivraTokenManager.mm", "[Cat][Level:3][CMivraTokenManager.mm(42)]msg"},
        {0x11, "nodirs.cpp", "[Cat][Level:3][nodirs.cpp(42)]msg"},
        {0x19, "/src/a.cpp", "[Cat][Level:3][/src/a.cpp(42)]msg"},
        {0x11, nullptr, "[Cat][Level:3]msg"},
        {0x51, "/src/a.cpp", "[Cat][a.cpp(42)]msg"},
        {0x40, "/src/a.cpp", "msg"},
        {0x00, "/src/a.cpp", "[Level:3]msg"},
    };
    for (const Case& c : cases) {
        const CTraceCategory category = {c.flags, 3, "Cat", nullptr};
        EXPECT_EQ(Captured(CTraceFileAndLineInfo(c.file, 42), &category, 3, "msg"), c.expected)
            << std::hex << c.flags;
    }
}

TEST(TraceTest, WideNameTimeAndProcessPieces) {
    const CTraceCategory category = {0x66, 1, L"Wide", nullptr};
    // Kept in a named string because the match results point into it.
    const std::string out = Captured(CTraceFileAndLineInfo("f.cpp", 7), &category, 1, "x");
    // The fraction of the second is expected to be 000 each time, and no level appears because
    // 0x66 contains 0x40.
    const std::regex shape(R"(\[Wide\]\[\d\d,\d\d:\d\d:\d\d\.000\]\[PID:(-?\d+)\]\[TID:-?\d+\]x)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(out, match, shape)) << out;
    EXPECT_EQ(std::stoi(match[1]), getpid());
}

TEST(TraceTest, MessageIsFormattedOnceAndCarriesItsOwnLineEnds) {
    const CTraceCategory bare = {0x40, 3, "Cat", nullptr};
    testing::internal::CaptureStdout();
    // The percent signs arrive as an argument, so a second formatting pass would try to expand the
    // %d. The next output follows directly, since no line end is added.
    WEX_TRACE(&bare, 3, "%s", "100% sure %d");
    WEX_TRACE(&bare, 3, "count %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% sure %dcount 2");
}

TEST(TraceTest, KeyListTraceOfTwoKeys) {
    const std::string out = Captured(CTraceFileAndLineInfo("/x/CMivraTokenManager.mm", 88),
                                     &g_MivraToolTrace, 3, "LoadTokenList dwTokenCount %d", 2);
    EXPECT_EQ(out,
              "[TraceDevSock][Level:3][CMivraTokenManager.mm(88)]LoadTokenList dwTokenCount 2");
}

TEST(TraceTest, OversizedHeaderAndMessageAreCutWithinTheLine) {
    // Neither the name nor the path contains an m, and nor does the level piece, so the first m in
    // the output marks where the message begins.
    const std::string longName(3000, 'n');
    const std::string longPath = "/dir/" + std::string(3000, 'p');
    const CTraceCategory category = {0x11, 3, longName.c_str(), nullptr};
    const std::string message(5000, 'm');
    const std::string out =
        Captured(CTraceFileAndLineInfo(longPath.c_str(), 1), &category, 3, "%s", message.c_str());
    // One character less than the line size, which leaves room for the terminator.
    EXPECT_EQ(out.size(), static_cast<size_t>(WEX::TRACE_LINE_SIZE - 1));
    // The header keeps to its budget and the message fills the rest.
    EXPECT_EQ(out.find('m'), static_cast<size_t>(WEX::TRACE_HEAD_BUDGET - 1));
}

TEST(TraceTest, FileCategoryAppendsAndAnUnopenableFileLosesTheLineOnly) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/wextraceXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/trace.log";
    // The category keeps only the pointer from c_str, so path must stay alive and unchanged while
    // it is used.
    const CTraceCategory toFile = {0x01000040, 3, "F", path.c_str()};
    WEX_TRACE(&toFile, 1, "one\n");
    WEX_TRACE(&toFile, 2, "two %d\n", 2);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "one\ntwo 2\n");

    const std::string missing = std::string(dir) + "/no/such/dir.log";
    EXPECT_EQ(WEX::FileTraitsTrace<char>::Append(missing.c_str(), "x", 1), WEX::WEX_E_FAIL);
    const CTraceCategory unopenable = {0x01000040, 3, "F", missing.c_str()};
    // Nothing is asserted after this call; the test only needs it to return normally.
    WEX_TRACE(&unopenable, 1, "lost\n");
    std::remove(path.c_str());
    // rmdir removes empty directories only, so the log has to be deleted first.
    rmdir(dir);
}

TEST(CriticalSectionTest, ErrorCodesCarryTheFailureBit) {
    // 12 gains the top bit and becomes 0x8000000C, while -5 already has it set and passes
    // unchanged.
    EXPECT_EQ(WEX::CCriticalSection::ErrorCode(12), 0x8000000Cu);
    EXPECT_EQ(WEX::CCriticalSection::ErrorCode(-5), static_cast<unsigned int>(-5));
    WEX::CCriticalSection section;
    std::lock_guard<WEX::CCriticalSection> hold(section);
}
