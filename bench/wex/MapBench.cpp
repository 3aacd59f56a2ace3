// WEX::CWexMap against std::unordered_map for insertion, hits, misses, removal and a full walk
// at 10, 1,000 and 1,000,000 random keys. Insertion and removal time only the operations
// themselves (manual time), not filling or destroying the map around them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "wex/wexcoll.h"

namespace {

// Distinct random keys: even ones are stored, the odd neighbours are the misses.
struct Keys {
    // Both vectors have the same length, and absent[i] is present[i] + 1.
    std::vector<uint32_t> present;
    std::vector<uint32_t> absent;
};

// Makes each key set once per count and hands out a reference. Nodes of a std::map do not move, so
// earlier references stay valid when another count is added.
const Keys& KeysFor(int64_t count) {
    static std::map<int64_t, Keys> cache;
    auto [it, inserted] = cache.try_emplace(count);
    if (inserted) {
        // The fixed seed gives both map types the same keys in the same order, in every run.
        std::mt19937 random(20240611);
        std::unordered_set<uint32_t> seen;
        // Counts stored keys, not draws, because duplicates are dropped. There are 2^31 even
        // 32-bit values, so the loop ends easily for a million keys but could not for a count
        // above that.
        while (static_cast<int64_t>(it->second.present.size()) < count) {
            // Clearing the low bit makes the key even: a draw of 7 is stored as 6, and its miss is
            // 7. No miss can therefore equal a stored key.
            const uint32_t key = random() & ~uint32_t{1};
            if (seen.insert(key).second) {
                it->second.present.push_back(key);
                it->second.absent.push_back(key | 1);
            }
        }
    }
    return it->second;
}

void* ValueOf(uint32_t key) {
    // The 1 is added so that key 0 does not map to null, which Find returns for a miss.
    return reinterpret_cast<void*>(uintptr_t{key} + 1);
}

// Gives CWexMap the same small interface as StdMap below, so that the benchmark templates run
// identical code on both.
class WexMap {
public:
    void Insert(uint32_t key) { m_map.SetAt(key, ValueOf(key)); }
    void* Find(uint32_t key) const {
        void* value = nullptr;
        m_map.Lookup(key, value);
        return value;
    }
    void Remove(uint32_t key) { m_map.RemoveKey(key); }
    uintptr_t Walk() const {
        uintptr_t sum = 0;
        for (WEX::POSITION pos = m_map.GetStartPosition(); pos != nullptr;) {
            // GetNextValue also moves pos on; the loop has no other step and ends when pos becomes
            // null.
            sum += reinterpret_cast<uintptr_t>(m_map.GetNextValue(pos));
        }
        return sum;
    }

private:
    WEX::CWexMap<unsigned int, void*> m_map;
};

class StdMap {
public:
    void Insert(uint32_t key) { m_map[key] = ValueOf(key); }
    void* Find(uint32_t key) const {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second;
    }
    void Remove(uint32_t key) { m_map.erase(key); }
    uintptr_t Walk() const {
        // Summing the values forces each one to be read, and the caller passes the sum to
        // DoNotOptimize so that the walk is not removed.
        uintptr_t sum = 0;
        for (const auto& entry : m_map) {
            sum += reinterpret_cast<uintptr_t>(entry.second);
        }
        return sum;
    }

private:
    std::unordered_map<uint32_t, void*> m_map;
};

template <class Map>
void Fill(Map& map, const std::vector<uint32_t>& keys) {
    for (uint32_t key : keys) {
        map.Insert(key);
    }
}

using Clock = std::chrono::steady_clock;

void SetElapsed(benchmark::State& state, Clock::time_point start) {
    // Must run once per iteration while the map is still in scope, so that its destruction falls
    // after the clock is read.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
}

template <class Map>
void BM_Insert(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    for (auto _ : state) {
        // A new map each time, without reserving space, so the cost of growing is part of the
        // insertion time.
        Map map;
        const Clock::time_point start = Clock::now();
        Fill(map, keys.present);
        SetElapsed(state, start);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void BM_Remove(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    for (auto _ : state) {
        Map map;
        // Refilled for every iteration, since the timed loop empties the map. Keys are removed in
        // the order they were inserted.
        Fill(map, keys.present);
        const Clock::time_point start = Clock::now();
        for (uint32_t key : keys.present) {
            map.Remove(key);
        }
        SetElapsed(state, start);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void Lookups(benchmark::State& state, const std::vector<uint32_t>& probes) {
    Map map;
    // The map is always filled with the present keys; only the probes decide whether lookups hit
    // or miss. Filling comes before the state loop and is not timed.
    Fill(map, KeysFor(state.range(0)).present);
    for (auto _ : state) {
        for (uint32_t key : probes) {
            benchmark::DoNotOptimize(map.Find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

template <class Map>
void BM_LookupHit(benchmark::State& state) {
    Lookups<Map>(state, KeysFor(state.range(0)).present);
}

template <class Map>
void BM_LookupMiss(benchmark::State& state) {
    Lookups<Map>(state, KeysFor(state.range(0)).absent);
}

template <class Map>
void BM_Iterate(benchmark::State& state) {
    Map map;
    Fill(map, KeysFor(state.range(0)).present);
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Walk());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(1000)->Arg(1000000);
}

// UseManualTime makes the library use the time given to SetIterationTime. The lookup and walk
// benchmarks have no set-up inside their loops and keep the normal timing.
BENCHMARK_TEMPLATE(BM_Insert, WexMap)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Insert, StdMap)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(BM_LookupHit, WexMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_LookupHit, StdMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_LookupMiss, WexMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_LookupMiss, StdMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Remove, WexMap)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Remove, StdMap)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Iterate, WexMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Iterate, StdMap)->Apply(Sizes);

}  // namespace
