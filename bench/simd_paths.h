#pragma once

// Runs a benchmark on both vector paths side by side: argument "avx2" 0 times
// the SSE2 path every x86-64 has, 1 the AVX2 path (SSE2 again, and labelled
// so, where the processor lacks it).
#include <benchmark/benchmark.h>

#include "engine/simd_path.h"

namespace zelvane::bench {

// Forces the benchmark's path for the engines and voices built while it lives.
class BenchmarkPath {
public:
    explicit BenchmarkPath(benchmark::State& state) : previous_(simdPath()) {
        const SimdPath path = forceSimdPath(state.range(0) == 1 ? SimdPath::avx2 : SimdPath::sse2);
        state.SetLabel(path == SimdPath::avx2 ? "AVX2" : "SSE2");
    }
    ~BenchmarkPath() { forceSimdPath(previous_); }
    BenchmarkPath(const BenchmarkPath&) = delete;
    BenchmarkPath& operator=(const BenchmarkPath&) = delete;

private:
    SimdPath previous_;
};

inline void onBothPaths(benchmark::internal::Benchmark* b) { b->ArgName("avx2")->Arg(0)->Arg(1); }

} // namespace zelvane::bench
