#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/wex/FailingMemMgr.h"
#include "wex/CWexException.h"
#include "wex/wexcoll.h"

using Map = WEX::CWexMap<unsigned int, void*>;

namespace {

// Remembers the size of every request, so a test can tell a bin array from a node block.
class RecordingMemMgr : public wextest::FailingMemMgr {
public:
    void* Allocate(uint64_t size) override {
        m_sizes.push_back(size);
        return FailingMemMgr::Allocate(size);
    }
    const std::vector<uint64_t>& Sizes() const { return m_sizes; }

private:
    std::vector<uint64_t> m_sizes;
};

// Points the library's default memory manager at a test manager for one scope.
class MemMgrSwap {
public:
    explicit MemMgrSwap(WEX::IWexMemMgr* manager) : m_saved(WEX::_wexMemoryManager) {
        WEX::_wexMemoryManager = manager;
    }
    ~MemMgrSwap() { WEX::_wexMemoryManager = m_saved; }
    MemMgrSwap(const MemMgrSwap&) = delete;
    MemMgrSwap& operator=(const MemMgrSwap&) = delete;

private:
    WEX::IWexMemMgr* m_saved;
};

// Values carry their key, so an iteration tells which entries it visited.
void* ValueOf(unsigned int key) {
    return reinterpret_cast<void*>(uintptr_t{key} + 1);
}
unsigned int KeyOf(void* value) {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(value) - 1);
}

std::vector<unsigned int> KeysInIterationOrder(const Map& map) {
    std::vector<unsigned int> keys;
    for (WEX::POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        keys.push_back(KeyOf(map.GetNextValue(pos)));
    }
    return keys;
}

uintptr_t NodeAddress(WEX::POSITION pos) {
    return reinterpret_cast<uintptr_t>(pos);
}

uint32_t ExceptionCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const WEX::CWexException& e) {
        return e.GetCode();
    }
    return 0;
}

// The map is declared after the swap, so it is gone before the default manager returns.
class CWexMapTest : public testing::Test {
protected:
    void Insert(unsigned int first, unsigned int count) {
        for (unsigned int key = first; key < first + count; ++key) {
            map.SetAt(key, ValueOf(key));
        }
    }
    // Removes keys from firstKey upwards, skipping absent ones, until count entries are left.
    void RemoveDownTo(unsigned int firstKey, uint64_t count) {
        for (unsigned int key = firstKey; map.GetCount() > count; ++key) {
            ASSERT_LT(key, firstKey + 100000) << "too few keys to remove";
            map.RemoveKey(key);
        }
    }
    bool Holds(unsigned int key) const {
        void* value = nullptr;
        return map.Lookup(key, value) && value == ValueOf(key);
    }

    RecordingMemMgr mem;
    MemMgrSwap swap{&mem};
    Map map;
};

}  // namespace

TEST(CWexMapBinCounts, ArePrimesAboveTheThirdRootSteps) {
    const auto& primes = Map::s_anPrimes;
    ASSERT_EQ(primes.size(), 61u);
    const uint32_t first[] = {17,  23,  29,  37,  41,  53,  67,  83,  103,  131,
                              163, 211, 257, 331, 409, 521, 647, 821, 1031, 1291};
    for (size_t i = 0; i < std::size(first); ++i) {
        EXPECT_EQ(primes[i], first[i]) << i;
    }
    const uint32_t last[] = {6658049, 8388617, 10568993, 13316089};
    for (size_t i = 0; i < std::size(last); ++i) {
        EXPECT_EQ(primes[56 + i], last[i]) << i;
    }
    EXPECT_EQ(primes[60], 4294967295u);
}

TEST_F(CWexMapTest, NewMapHasNoEntriesAndAllocatesNothing) {
    void* value = nullptr;
    EXPECT_FALSE(map.Lookup(0, value));
    EXPECT_FALSE(map.RemoveKey(0));
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetBinCount(), 17u);
    EXPECT_EQ(mem.Requests(), 0u);
}

TEST_F(CWexMapTest, SetAtReplacesTheValueOfAnExistingKey) {
    const WEX::POSITION first = map.SetAt(7, ValueOf(1));
    const WEX::POSITION second = map.SetAt(7, ValueOf(7));
    EXPECT_EQ(first, second);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_TRUE(Holds(7));
}

namespace {

struct OrderCase {
    std::vector<unsigned int> inserted;
    std::vector<unsigned int> iterated;
};

}  // namespace

TEST_F(CWexMapTest, IteratesByBinAndLatestFirstWithinABin) {
    const OrderCase cases[] = {
        {{1, 18}, {18, 1}},                // 18 = 1 + 17 shares bin 1
        {{5, 3, 16, 0}, {0, 3, 5, 16}},    // below the bin count: ascending
        {{2, 1, 35, 18}, {18, 35, 1, 2}},  // a chain of three ahead of the next bin
        {{16, 33, 0}, {0, 33, 16}},        // the last bin is reached
    };
    for (const OrderCase& c : cases) {
        map.RemoveAll();
        for (unsigned int key : c.inserted) {
            map.SetAt(key, ValueOf(key));
        }
        EXPECT_EQ(KeysInIterationOrder(map), c.iterated);
    }
}

TEST_F(CWexMapTest, RemoveKeyUnlinksFromAnyPlaceInTheChain) {
    Insert(0, 3);  // bins 0..2 hold one each
    for (unsigned int key : {1u + 17, 1u + 34}) {
        map.SetAt(key, ValueOf(key));  // bin 1: 35, 18, 1
    }
    EXPECT_FALSE(map.RemoveKey(52));  // same bin, not there
    EXPECT_TRUE(map.RemoveKey(18));   // middle
    EXPECT_EQ(KeysInIterationOrder(map), (std::vector<unsigned int>{0, 35, 1, 2}));
    EXPECT_TRUE(map.RemoveKey(35));  // head
    EXPECT_TRUE(map.RemoveKey(1));   // last of the chain
    EXPECT_FALSE(map.RemoveKey(1));
    EXPECT_EQ(KeysInIterationOrder(map), (std::vector<unsigned int>{0, 2}));
    EXPECT_EQ(map.GetCount(), 2u);
}

TEST_F(CWexMapTest, NodesComeInBlocksOfTenAndFreedNodesAreReusedLatestFirst) {
    std::vector<uintptr_t> nodes;
    for (unsigned int key = 0; key < 10; ++key) {
        nodes.push_back(NodeAddress(map.SetAt(key, ValueOf(key))));
    }
    EXPECT_EQ(mem.Allocations(), 2u);  // the bins and one block
    for (size_t i = 1; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i] - nodes[i - 1], nodes[1] - nodes[0]) << "block order at " << i;
    }
    EXPECT_GT(nodes[1], nodes[0]);

    map.RemoveKey(3);
    map.RemoveKey(5);
    EXPECT_EQ(NodeAddress(map.SetAt(100, nullptr)), nodes[5]);
    EXPECT_EQ(NodeAddress(map.SetAt(101, nullptr)), nodes[3]);
    EXPECT_EQ(mem.Allocations(), 2u);

    map.SetAt(102, nullptr);  // the eleventh live entry needs a second block
    EXPECT_EQ(mem.Allocations(), 3u);
    RemoveDownTo(0, 1);  // a map that does not empty keeps its blocks
    EXPECT_EQ(mem.LiveBlocks(), 3);
}

TEST_F(CWexMapTest, RemovingTheLastEntryReturnsAllBlocks) {
    Insert(0, 25);  // three blocks
    RemoveDownTo(0, 0);
    EXPECT_EQ(mem.LiveBlocks(), 1);  // only the bin array stays
    EXPECT_EQ(map.GetStartPosition(), nullptr);

    const uint64_t before = mem.Allocations();
    map.SetAt(1, ValueOf(1));
    EXPECT_EQ(mem.Allocations(), before + 1);  // a fresh block, the same bins
    EXPECT_TRUE(Holds(1));
}

TEST_F(CWexMapTest, RemoveAllFreesEverythingAndKeepsTheBinCount) {
    Insert(0, 200);
    ASSERT_EQ(map.GetBinCount(), 163u);
    const uint64_t requests = mem.Requests();
    map.RemoveAll();
    EXPECT_EQ(mem.Requests(), requests) << "RemoveAll must not resize on the way down";
    EXPECT_EQ(mem.LiveBlocks(), 0);
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_FALSE(Holds(5));
    EXPECT_FALSE(map.RemoveKey(5));
    EXPECT_EQ(map.GetBinCount(), 163u);

    const size_t first = mem.Sizes().size();
    map.SetAt(60, ValueOf(60));
    ASSERT_EQ(mem.Sizes().size(), first + 2);
    EXPECT_EQ(mem.Sizes()[first], 163 * sizeof(void*));
    EXPECT_TRUE(Holds(60));
    EXPECT_EQ(KeysInIterationOrder(map), std::vector<unsigned int>{60});
}

TEST_F(CWexMapTest, GrowsAtTheHighThresholdsWithoutWritingTheTrace) {
    struct Step {
        unsigned int count;
        uint32_t bins;
    };
    const Step steps[] = {{38, 17}, {39, 53}, {119, 53}, {120, 163}, {366, 163}, {367, 521}};
    testing::internal::CaptureStdout();
    unsigned int inserted = 0;
    for (const Step& step : steps) {
        Insert(inserted, step.count - inserted);
        inserted = step.count;
        EXPECT_EQ(map.GetBinCount(), step.bins) << step.count << " entries";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (unsigned int key = 0; key < inserted; ++key) {
        EXPECT_TRUE(Holds(key)) << key;
    }
    EXPECT_EQ(KeysInIterationOrder(map).size(), inserted);
}

TEST_F(CWexMapTest, ShrinksBelowTheLowThreshold) {
    Insert(0, 120);
    ASSERT_EQ(map.GetBinCount(), 163u);
    RemoveDownTo(0, 40);
    EXPECT_EQ(map.GetBinCount(), 163u);
    RemoveDownTo(0, 39);
    EXPECT_EQ(map.GetBinCount(), 53u);
    RemoveDownTo(0, 1);  // 53 bins have no low threshold
    EXPECT_EQ(map.GetBinCount(), 53u);
    EXPECT_TRUE(Holds(119));
}

TEST_F(CWexMapTest, ResizeRelinksEachOldChainFromItsHead) {
    // 1, 902 and 1803 share a bin both with 17 and with 53 bins (902 = 1 + 17 * 53).
    for (unsigned int key : {1u, 902u, 1803u}) {
        map.SetAt(key, ValueOf(key));
    }
    Insert(2, 36);  // the 39th entry grows the map
    ASSERT_EQ(map.GetBinCount(), 53u);
    std::vector<unsigned int> expected = {1, 902, 1803};
    for (unsigned int key = 2; key < 38; ++key) {
        expected.push_back(key);
    }
    EXPECT_EQ(KeysInIterationOrder(map), expected);
}

namespace {

struct OutOfMemoryCase {
    const char* what;
    unsigned int entries;     // already in the map
    uint64_t failingRequest;  // counted from the insertion on
};

}  // namespace

TEST_F(CWexMapTest, InsertionWithoutMemoryLeavesTheMapAsItWas) {
    const OutOfMemoryCase cases[] = {
        {"first bin array", 0, 1},
        {"first node block", 0, 2},
        {"second node block", 10, 1},
    };
    for (const OutOfMemoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        map.RemoveAll();
        Insert(0, c.entries);
        const std::vector<unsigned int> before = KeysInIterationOrder(map);
        const int64_t liveBlocks = mem.LiveBlocks();

        mem.FailNth(c.failingRequest);
        EXPECT_EQ(ExceptionCode([&] { map.SetAt(500, ValueOf(500)); }), 0x8007000Eu);
        EXPECT_EQ(map.GetCount(), c.entries);
        EXPECT_EQ(KeysInIterationOrder(map), before);
        EXPECT_EQ(mem.LiveBlocks(), liveBlocks);
        EXPECT_FALSE(Holds(500));

        map.SetAt(500, ValueOf(500));
        EXPECT_TRUE(Holds(500));
    }
}

// Growing is only an optimisation: the entry that crossed the threshold stays, in the old
// bins, and the next insertion tries again.
TEST_F(CWexMapTest, GrowthWithoutMemoryKeepsTheEntryAndTheOldBins) {
    Insert(0, 38);
    mem.FailNth(1);  // the 39th entry takes a free node, so the bin array is the only request
    EXPECT_NO_THROW(map.SetAt(38, ValueOf(38)));
    EXPECT_EQ(map.GetCount(), 39u);
    EXPECT_EQ(map.GetBinCount(), 17u);
    for (unsigned int key = 0; key < 39; ++key) {
        EXPECT_TRUE(Holds(key)) << key;
    }

    map.SetAt(39, ValueOf(39));
    EXPECT_EQ(map.GetBinCount(), 53u);
    EXPECT_EQ(KeysInIterationOrder(map).size(), 40u);
}

// A removal never fails: without memory for the smaller array the old bins stay, and the
// next removal tries again.
TEST_F(CWexMapTest, ShrinkWithoutMemoryStillRemoves) {
    Insert(0, 120);
    RemoveDownTo(0, 40);
    ASSERT_EQ(map.GetBinCount(), 163u);

    mem.FailNth(1);
    EXPECT_TRUE(map.RemoveKey(80));
    EXPECT_EQ(map.GetCount(), 39u);
    EXPECT_EQ(map.GetBinCount(), 163u);
    EXPECT_FALSE(Holds(80));
    EXPECT_TRUE(Holds(81));

    EXPECT_TRUE(map.RemoveKey(81));
    EXPECT_EQ(map.GetBinCount(), 53u);
    EXPECT_EQ(KeysInIterationOrder(map).size(), 38u);
}
