// The floor of the memory traffic a picture must cost, for a buffer of any
// size: one fill and two whole copies, between buffers that already exist.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void RunFloorPasses(benchmark::State& state, std::size_t bytes) {
    std::vector<char> store(bytes), buffer(bytes);
    for (auto _ : state) {
        std::memset(store.data(), 0x5A, store.size());
        benchmark::ClobberMemory();
        std::memcpy(buffer.data(), store.data(), buffer.size());
        benchmark::ClobberMemory();
        std::memcpy(store.data(), buffer.data(), store.size());
        benchmark::DoNotOptimize(store.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * bytes));
}
