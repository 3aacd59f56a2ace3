/*
 * Runs the buffer manager over a heap that counts its calls and can be told to fail, so each
 * allocation, refusal and release shows up in numbers. The fixture hands that heap to the manager
 * under test, and the check after each test demands that no block is still live, so a test must
 * free what it allocates. The last test stands apart and uses the library's global manager
 * instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/wex/FailingMemMgr.h"
#include "wex/CCRTHeap.h"
#include "wex/CWexBufferMgr.h"

using WEX::CBufferData;
using WEX::CWexBufferMgr;

namespace {

class CWexBufferMgrTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(mem.LiveBlocks(), 0); }

    // Declared before mgr because members are built in order and destroyed in reverse: the heap
    // must outlive the manager that points to it.
    wextest::FailingMemMgr mem;
    CWexBufferMgr mgr{&mem};
};

TEST_F(CWexBufferMgrTest, AllocatedLengthsAreEightKMinusOne) {
    struct Case {
        int32_t nChars;
        int32_t nAlloc;
    };
    // Length plus terminator is rounded up to a multiple of 8, then the terminator is taken off
    // again: 8 gives 9, 16, 15, and 1024 gives 1025, 1032, 1031.
    const Case cases[] = {{0, 7}, {1, 7}, {7, 7}, {8, 15}, {15, 15}, {16, 23}, {1024, 1031}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nChars);
        CBufferData* pData = mgr.Allocate(c.nChars, 1);
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->m_nAllocLength, c.nAlloc);
        EXPECT_EQ(pData->m_nDataLength, 0);
        EXPECT_EQ(pData->m_nRefs, 1);
        EXPECT_EQ(pData->m_pBufferMgr, &mgr);
        EXPECT_EQ(static_cast<char*>(pData->data())[0], '\0');
        // GetSize reports the last successful request whatever block it is given, so this must
        // come before another allocation.
        EXPECT_EQ(mem.GetSize(pData), sizeof(CBufferData) + c.nAlloc + 1);
        mgr.Free(pData);
    }
}

TEST_F(CWexBufferMgrTest, ReallocateKeepsTheTextAndRounds) {
    CBufferData* pData = mgr.Allocate(3, 1);
    std::memcpy(pData->data(), "abc", 4);
    pData->m_nDataLength = 3;
    pData = mgr.Reallocate(pData, 100, 1);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->m_nAllocLength, 103);
    EXPECT_EQ(pData->m_nDataLength, 3);
    EXPECT_STREQ(static_cast<char*>(pData->data()), "abc");
    mgr.Free(pData);
}

TEST_F(CWexBufferMgrTest, FailuresReturnNullAndLeaveTheOldBuffer) {
    EXPECT_EQ(mgr.Allocate(-1, 1), nullptr);
    EXPECT_EQ(mgr.Allocate(1, 0), nullptr);
    // Both bad arguments are turned down before the heap is asked.
    EXPECT_EQ(mem.Requests(), 0u);

    CBufferData* pData = mgr.Allocate(3, 1);
    mem.FailAll();
    EXPECT_EQ(mgr.Allocate(3, 1), nullptr);
    // The result must not overwrite pData here, since the old block is still owned and is freed
    // below.
    EXPECT_EQ(mgr.Reallocate(pData, 50, 1), nullptr);
    EXPECT_EQ(pData->m_nAllocLength, 7);
    mgr.Free(pData);
}

TEST_F(CWexBufferMgrTest, NilBufferIsSharedAndNeverFreed) {
    CBufferData* pNil = mgr.GetNilBuffer();
    // Its count never moves, so empty strings of several threads do not race on it.
    EXPECT_EQ(pNil->m_nRefs, 2);
    EXPECT_EQ(pNil->m_nDataLength, 0);
    EXPECT_EQ(pNil->m_nAllocLength, 0);
    EXPECT_EQ(pNil->m_pBufferMgr, &mgr);
    EXPECT_EQ(static_cast<char*>(pNil->data())[0], '\0');
    EXPECT_EQ(mgr.GetNilBuffer(), pNil);
    EXPECT_EQ(mgr.Clone(), &mgr);

    // Even releases that outnumber the references must not reach the heap.
    for (int i = 0; i < 6; ++i) {
        pNil->Release();
    }
    EXPECT_EQ(mem.Frees(), 0u);
    EXPECT_EQ(pNil->m_nRefs, 2);
}

TEST(WexBufferManagerTest, DefaultManagerIsReadyBeforeAnyCode) {
    EXPECT_EQ(WEX::_wexBufferManager, &WEX::g_bufmgr);
    CBufferData* pNil = WEX::g_bufmgr.GetNilBuffer();
    EXPECT_EQ(pNil->m_pBufferMgr, &WEX::g_bufmgr);
    pNil->Release();
}

}  // namespace
