// WEX::CStringA against std::string for the operations the system does most, at a short
// (8-byte) and a long (4 KiB) text. A WEX copy shares the buffer, so it should not grow with
// the length.
#include <benchmark/benchmark.h>

#include <string>

#include "wex/CStringT.h"

namespace {

std::string Sample(int64_t nLength) {
    return std::string(static_cast<size_t>(nLength), 'x');
}

// The sample with a run of trailing white space, cut by every TrimRight.
std::string Padded(int64_t nLength) {
    return Sample(nLength - 4) + " \t\r\n";
}

WEX::CStringA ToWex(const std::string& text) {
    return WEX::CStringA(text.data(), static_cast<int32_t>(text.size()));
}

void BM_CopyWex(benchmark::State& state) {
    const WEX::CStringA source = ToWex(Sample(state.range(0)));
    for (auto _ : state) {
        WEX::CStringA copy(source);
        benchmark::DoNotOptimize(copy.GetString());
    }
}

void BM_CopyStd(benchmark::State& state) {
    const std::string source = Sample(state.range(0));
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_AssignWex(benchmark::State& state) {
    const WEX::CStringA source = ToWex(Sample(state.range(0)));
    WEX::CStringA target;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.GetString());
    }
}

void BM_AssignStd(benchmark::State& state) {
    const std::string source = Sample(state.range(0));
    std::string target;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.data());
    }
}

// Assignment of C text into a string that already owns a large enough buffer.
void BM_AssignTextWex(benchmark::State& state) {
    const std::string source = Sample(state.range(0));
    WEX::CStringA target = ToWex(source);
    for (auto _ : state) {
        target = source.c_str();
        benchmark::DoNotOptimize(target.GetString());
    }
}

void BM_AssignTextStd(benchmark::State& state) {
    const std::string source = Sample(state.range(0));
    std::string target = source;
    for (auto _ : state) {
        target = source.c_str();
        benchmark::DoNotOptimize(target.data());
    }
}

// Builds a text of the given length from 8-byte pieces, starting empty each time.
void BM_AppendWex(benchmark::State& state) {
    const int64_t nPieces = state.range(0) / 8;
    for (auto _ : state) {
        WEX::CStringA text;
        for (int64_t i = 0; i < nPieces; ++i) {
            text.Append("abcdefgh", 8);
        }
        benchmark::DoNotOptimize(text.GetString());
    }
}

void BM_AppendStd(benchmark::State& state) {
    const int64_t nPieces = state.range(0) / 8;
    for (auto _ : state) {
        std::string text;
        for (int64_t i = 0; i < nPieces; ++i) {
            text.append("abcdefgh", 8);
        }
        benchmark::DoNotOptimize(text.data());
    }
}

// Copy, then trim: the copy of a WEX string is made private by the trim.
void BM_TrimRightWex(benchmark::State& state) {
    const WEX::CStringA source = ToWex(Padded(state.range(0)));
    for (auto _ : state) {
        WEX::CStringA text(source);
        text.TrimRight();
        benchmark::DoNotOptimize(text.GetString());
    }
}

void BM_TrimRightStd(benchmark::State& state) {
    const std::string source = Padded(state.range(0));
    for (auto _ : state) {
        std::string text(source);
        text.erase(text.find_last_not_of(" \t\n\v\f\r") + 1);
        benchmark::DoNotOptimize(text.data());
    }
}

}  // namespace

BENCHMARK(BM_CopyWex)->Arg(8)->Arg(4096);
BENCHMARK(BM_CopyStd)->Arg(8)->Arg(4096);
BENCHMARK(BM_AssignWex)->Arg(8)->Arg(4096);
BENCHMARK(BM_AssignStd)->Arg(8)->Arg(4096);
BENCHMARK(BM_AssignTextWex)->Arg(8)->Arg(4096);
BENCHMARK(BM_AssignTextStd)->Arg(8)->Arg(4096);
BENCHMARK(BM_AppendWex)->Arg(8)->Arg(4096);
BENCHMARK(BM_AppendStd)->Arg(8)->Arg(4096);
BENCHMARK(BM_TrimRightWex)->Arg(8)->Arg(4096);
BENCHMARK(BM_TrimRightStd)->Arg(8)->Arg(4096);
