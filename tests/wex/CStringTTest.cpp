/*
 * Tests a reference-counted string whose buffers come from an exchangeable manager. Copies share
 * one block until one of them is written, so the tests watch the text, the buffer address, the
 * reference count and the number of memory requests together. The fixture puts a counting memory
 * manager under the strings; it can also be told to fail, which shows that a failed change leaves
 * text and buffer as they were. Further tests cover growth, text taken from the string's own
 * buffer, embedded zeros, locked buffers and moves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "tests/wex/FailingMemMgr.h"
#include "wex/CStringT.h"
#include "wex/CWexBufferMgr.h"

using WEX::CStringA;
using WEX::CWexException;

namespace {

constexpr uint32_t kOutOfMemory = 0x8007000E;
constexpr uint32_t kInvalidArg = 0x80070057;

std::string Text(const CStringA& str) {
    // Built from pointer and length, since reading up to the first zero would hide embedded zeros
    // and whatever follows them.
    return std::string(str.GetString(), str.GetLength());
}

int64_t Refs(const CStringA& str) {
    return str.GetData()->m_nRefs;
}

template <typename Operation>
uint32_t ThrownCode(Operation&& operation) {
    // Zero stands for "nothing was thrown". Exceptions of other types are not caught and fail the
    // calling test.
    try {
        operation();
    } catch (const CWexException& e) {
        return e.GetCode();
    }
    return 0;
}

// Strings over a counting memory manager that fails on demand; no block may outlive a test.
class CStringTTest : public ::testing::Test {
protected:
    // Runs after the test body has ended and its local strings are gone, so a block still alive
    // here was leaked.
    void TearDown() override { EXPECT_EQ(mem.LiveBlocks(), 0); }

    CStringA Make(const char* psz) { return CStringA(psz, &mgr); }
    CStringA Make(const std::string& text) {
        // The length is passed explicitly so that zeros inside the text survive; the overload
        // above stops at the first one.
        return CStringA(text.data(), static_cast<int32_t>(text.size()), &mgr);
    }

    wextest::FailingMemMgr mem;
    // Declared after mem because it keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    WEX::CWexBufferMgr mgr{&mem};
};

TEST_F(CStringTTest, GrowthDoublesUpTo1024ThenAdds1024) {
    struct Case {
        int32_t nLength;
        int32_t nAppend;
        int32_t nAllocBefore;
        int32_t nAllocAfter;
    };
    // The capacities here are all a multiple of 8 less one. For 3 + 7 the need is 10, doubling
    // offers 14, and rounding makes 15. For 3 + 97 the need of 100 exceeds 14 and becomes 103.
    // From 1031 the offer is 1031 + 1024 = 2055, which covers 1032 but not 3031.
    const Case cases[] = {
        {3, 7, 7, 15},          // doubling is enough
        {3, 97, 7, 103},        // doubling is not: the request itself, rounded
        {1023, 1, 1023, 2047},  // 1023 still doubles
        {1031, 1, 1031, 2055},  // beyond 1024: plus 1024
        {1031, 2000, 1031, 3031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLength);
        const std::string start(c.nLength, 'a');
        const std::string tail(c.nAppend, 'b');
        CStringA str = Make(start);
        ASSERT_EQ(str.GetAllocLength(), c.nAllocBefore);
        str.Append(tail.c_str());
        EXPECT_EQ(str.GetAllocLength(), c.nAllocAfter);
        EXPECT_EQ(Text(str), start + tail);
    }
    // One reallocation per row: an unshared string grows its block instead of allocating a second
    // one and copying.
    EXPECT_EQ(mem.Reallocations(), std::size(cases));
}

TEST_F(CStringTTest, EmptyStringsAllocateNothing) {
    const std::function<CStringA()> makers[] = {
        [&] { return Make(nullptr); },
        [&] { return Make(""); },
        [&] { return CStringA(nullptr, 0, &mgr); },
        [&] { return CStringA("abc", 0, &mgr); },
        [&] { return CStringA(&mgr); },
    };
    // Read from a temporary that is already gone. This works because empty strings point to a
    // common empty text and not to a block of their own.
    const char* const nil = CStringA(&mgr).GetString();
    for (const auto& make : makers) {
        CStringA str = make();
        EXPECT_EQ(str.GetString(), nil);
        EXPECT_EQ(str.GetLength(), 0);
        EXPECT_STREQ(str, "");
        // These calls leave the string empty, so they have no reason to ask for memory and the
        // pointer must still be the common one.
        str.SetString("");
        str.Append("");
        str.TrimRight();
        EXPECT_EQ(str.GetString(), nil);
    }
    EXPECT_EQ(mem.Requests(), 0u);
}

// Emptying a shared string only gives up its reference. Making a private copy first would cost a
// second request for text that is thrown away.
TEST_F(CStringTTest, EmptyOnASharedBufferAllocatesNothing) {
    CStringA first = Make("text");
    CStringA second = first;
    second.Empty();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_EQ(Text(first), "text");
    EXPECT_EQ(Refs(first), 1);
    EXPECT_EQ(mem.Requests(), 1u);
}

TEST_F(CStringTTest, CopiesShareUntilOneIsWritten) {
    CStringA original = Make("shared");
    CStringA copy = original;
    CStringA assigned = Make("other");
    assigned = original;
    EXPECT_EQ(copy.GetString(), original.GetString());
    EXPECT_EQ(assigned.GetString(), original.GetString());
    // One block serves original, copy and assigned. The two allocations are "shared" and "other",
    // and the assignment released the latter because nobody else used it.
    EXPECT_EQ(Refs(original), 3);
    EXPECT_EQ(mem.Allocations(), 2u);
    EXPECT_EQ(mem.Frees(), 1u);  // "other"
}

// Each operation has to detach the copy from the common block before it writes. The rows that read
// from the string's own text also need the old block to stay readable until the characters are
// copied. A count of 1 afterwards shows that the copy gave up its reference.
TEST_F(CStringTTest, WritingOneOfTwoSharingStringsLeavesTheOther) {
    struct Case {
        const char* name;
        std::function<void(CStringA&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {"Append", [](CStringA& s) { s.Append("!"); }, "shared  !"},
        {"AppendOwnText", [](CStringA& s) { s.Append(s.GetString(), 2); }, "shared  sh"},
        {"SetString", [](CStringA& s) { s.SetString("new"); }, "new"},
        {"SetOwnTail", [](CStringA& s) { s = s.GetString() + 2; }, "ared  "},
        {"Truncate", [](CStringA& s) { s.Truncate(3); }, "sha"},
        {"TrimRight", [](CStringA& s) { s.TrimRight(); }, "shared"},
        {"GetBuffer", [](CStringA& s) { s.GetBuffer()[0] = 'S'; }, "Shared  "},
        {"ReleaseBufferSetLength", [](CStringA& s) { s.ReleaseBufferSetLength(2, 0); }, "sh"},
        {"Empty", [](CStringA& s) { s.Empty(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringA original = Make("shared  ");
        CStringA copy = original;
        c.write(copy);
        EXPECT_EQ(Text(copy), c.expected);
        EXPECT_EQ(Text(original), "shared  ");
        EXPECT_EQ(Refs(original), 1);
    }
}

// Source and target overlap when the string is the sole owner, so the characters must be moved in
// an overlap-proof way. In the shared round the first assignment detaches str, and the later steps
// run on its private buffer.
TEST_F(CStringTTest, SettingFromTheOwnTextWorksAlsoWhenShared) {
    for (const bool fShared : {false, true}) {
        SCOPED_TRACE(fShared);
        CStringA str = Make("hello world");
        CStringA other = str;
        if (!fShared) {
            // Drops the second reference, so str owns its block alone in this round.
            other.Empty();
        }
        str = str.GetString() + 2;
        EXPECT_EQ(Text(str), "llo world");
        // In "llo world" offset 4 is the w, and three characters from there give "wor".
        str.SetCBuffer(str.GetString() + 4, 3);
        EXPECT_EQ(Text(str), "wor");
        str.SetCBuffer(str.GetString(), 3);
        EXPECT_EQ(Text(str), "wor");
        EXPECT_EQ(Text(other), fShared ? "hello world" : "");
    }
}

TEST_F(CStringTTest, AppendingTheOwnTextSurvivesAMovedBuffer) {
    CStringA str = Make("abcdefg");  // full: the append must reallocate
    // The argument points into the block that is about to be reallocated, so its position has to
    // be kept as an offset and applied to the new address.
    str.Append(str);
    EXPECT_EQ(Text(str), "abcdefgabcdefg");
    // Offset 12 of 14 characters is "fg". The result needs 16 characters and the capacity is 15,
    // so the block is reallocated once more.
    str.Append(str.GetString() + 12);
    EXPECT_EQ(Text(str), "abcdefgabcdefgfg");
}

TEST_F(CStringTTest, TrimRightCutsOnlyTheTrailingRun) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc   ", "abc"},
        {"abc \t\n\v\f\r", "abc"},
        {"    ", ""},
        {"a b", "a b"},
        {" a", " a"},
        {"a \tb \n", "a \tb"},
        {"ab\xA0\x85", "ab\xA0\x85"},  // high bytes are never space
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        CStringA str = Make(input);
        // The call returns the string itself, so that it can be chained.
        EXPECT_EQ(&str.TrimRight(), &str);
        EXPECT_EQ(Text(str), expected);
    }
}

TEST_F(CStringTTest, EmbeddedZerosAreKeptAndStopTrimRight) {
    // The length 5 is needed because the constructor would otherwise stop at the zero inside the
    // literal.
    const std::string withZero("ab\0cd", 5);
    CStringA str = Make(withZero);
    EXPECT_EQ(Text(str), withZero);
    EXPECT_FALSE(str == "ab");
    EXPECT_TRUE(str == Make(withZero));

    str.TrimRight();  // no space before the zero
    EXPECT_EQ(Text(str), withZero);

    CStringA spaced = Make(std::string("ab \0cd  ", 8));
    // Only the text before the first zero is examined. Its trailing space is cut there, and the
    // zero, "cd" and the last spaces go with it, leaving length 2. With no space before the zero,
    // as above, nothing is cut and the full length stays.
    spaced.TrimRight();
    EXPECT_EQ(Text(spaced), "ab");
}

// Each row needs new memory for a different reason: more room than the 7 characters the block of
// "text" holds, a private copy of a shared block, or a real copy of a locked one. The request has
// to succeed before the old block is released or changed.
TEST_F(CStringTTest, OutOfMemoryKeepsTheOldBufferAndText) {
    struct Case {
        const char* name;
        bool fShared;
        std::function<void(CStringA&)> write;
    };
    const Case cases[] = {
        {"AppendReallocate", false, [](CStringA& s) { s.Append("0123456789"); }},
        {"AppendFork", true, [](CStringA& s) { s.Append("0123456789"); }},
        {"SetStringFork", true, [](CStringA& s) { s = "x"; }},
        {"SetStringGrow", false, [](CStringA& s) { s = "a longer text"; }},
        {"TruncateFork", true, [](CStringA& s) { s.Truncate(1); }},
        {"GetBuffer", true, [](CStringA& s) { s.GetBuffer(); }},
        {"CopyOfLocked", false,
         [](CStringA& s) {
             s.LockBuffer();
             const CStringA copy = s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringA str = Make("text");
        // An empty string requests no memory, so in the unshared rows str is the sole owner.
        CStringA other = c.fShared ? str : Make("");
        const char* const pszBefore = str.GetString();
        // Set after the strings exist, so the failure hits the operation under test and not the
        // preparation.
        mem.FailNth(1);
        EXPECT_EQ(ThrownCode([&] { c.write(str); }), kOutOfMemory);
        EXPECT_EQ(str.GetString(), pszBefore);
        EXPECT_EQ(Text(str), "text");
        if (c.fShared) {
            // A failed detach must not have given up the shared reference already.
            EXPECT_EQ(Refs(str), 2);
        }
        // Undoes the lock that the last row sets.
        str.UnlockBuffer();
    }
    mem.FailAll();
    EXPECT_EQ(ThrownCode([&] { Make("abc"); }), kOutOfMemory);
}

// The limits follow from "text", with length 4 and capacity 7. Reading 3 characters from offset 2,
// or 2 from offset 3, would end at 5, past the text; a length of 8 exceeds the capacity; and
// Truncate cannot lengthen, so 5 is refused. The check has to come before any write.
TEST_F(CStringTTest, InvalidArgumentsLeaveTheString) {
    struct Case {
        const char* name;
        std::function<void(CStringA&)> call;
    };
    const Case cases[] = {
        {"NullWithLength", [&](CStringA&) { CStringA(nullptr, 3, &mgr); }},
        {"NegativeLength", [&](CStringA&) { CStringA("abc", -1, &mgr); }},
        {"SetNull", [](CStringA& s) { s.SetCBuffer(nullptr, 2); }},
        {"SetNegative", [](CStringA& s) { s.SetCBuffer("x", -1); }},
        {"SetPastOwnText", [](CStringA& s) { s.SetCBuffer(s.GetString() + 2, 3); }},
        {"AppendNull", [](CStringA& s) { s.AppendT<char>(nullptr, 1); }},
        {"AppendNegative", [](CStringA& s) { s.AppendT("x", -1); }},
        {"AppendPastOwnText", [](CStringA& s) { s.AppendT(s.GetString() + 3, 2); }},
        {"ReleaseNegative", [](CStringA& s) { s.ReleaseBufferSetLength(-1, 0); }},
        {"ReleasePastAlloc", [](CStringA& s) { s.ReleaseBufferSetLength(8, 0); }},
        {"TruncateNegative", [](CStringA& s) { s.Truncate(-1); }},
        {"TruncateLonger", [](CStringA& s) { s.Truncate(5); }},
        {"GetBufferNegative", [](CStringA& s) { s.GetBuffer(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringA str = Make("text");
        const char* const pszBefore = str.GetString();
        EXPECT_EQ(ThrownCode([&] { c.call(str); }), kInvalidArg);
        EXPECT_EQ(str.GetString(), pszBefore);
        EXPECT_EQ(Text(str), "text");
    }
}

TEST_F(CStringTTest, ReleaseBufferSetsTheWrittenLength) {
    CStringA str = Make("abc");
    char* pBuffer = str.GetBuffer(20);
    // ReleaseBuffer without a length looks for the terminating zero, which strcpy writes here, and
    // so finds 7 characters.
    std::strcpy(pBuffer + 3, "defg");
    str.ReleaseBuffer();
    EXPECT_EQ(Text(str), "abcdefg");

    str.ReleaseBufferSetLength(10, 0x40);  // the three new characters become zeros
    EXPECT_EQ(Text(str), std::string("abcdefg\0\0\0", 10));

    str.GetBufferSetLength(2);
    EXPECT_EQ(Text(str), "ab");
}

TEST_F(CStringTTest, LockedBufferIsNeverSharedAndEmptyKeepsIt) {
    CStringA str = Make("locked");
    char* pLocked = str.LockBuffer();
    // Whoever holds the locked pointer may write through it, so a copy must get its own block.
    const CStringA copy = str;
    EXPECT_NE(copy.GetString(), str.GetString());
    EXPECT_EQ(Text(copy), "locked");

    // An unlocked string would let go of its block here. A locked one keeps it, so the pointer
    // handed out stays valid, and only the length and the first character are cleared.
    str.Empty();
    EXPECT_EQ(str.GetString(), pLocked);
    EXPECT_EQ(str.GetLength(), 0);
    EXPECT_EQ(pLocked[0], '\0');

    str.UnlockBuffer();
    // Once unlocked, the same block can be shared again.
    const CStringA shared = str;
    EXPECT_EQ(shared.GetString(), pLocked);
}

TEST_F(CStringTTest, MoveLeavesTheSourceEmpty) {
    CStringA source = Make("moved");
    const char* const pszText = source.GetString();
    CStringA target(std::move(source));
    EXPECT_EQ(target.GetString(), pszText);
    EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): defined as empty
    source = std::move(target);
    EXPECT_EQ(source.GetString(), pszText);
    // The block changes hands without a new reference, so after two moves the count is still 1.
    EXPECT_EQ(Refs(source), 1);
}

// Stands outside the fixture because strings made without a manager use the global one, not the
// counting one. It also checks that an empty string equals a null pointer.
TEST(CStringADefaultTest, UsesTheProcessBufferManager) {
    CStringA str("abc");
    str += "def";
    str += CStringA(" ");
    EXPECT_EQ(str.GetManager(), &WEX::g_bufmgr);
    EXPECT_TRUE(str == "abcdef ");
    EXPECT_EQ(str.TrimRight().GetLength(), 6);
    EXPECT_STREQ(static_cast<const char*>(str), "abcdef");
    EXPECT_TRUE(CStringA() == nullptr);
}

}  // namespace
