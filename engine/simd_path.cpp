#include "engine/simd_path.h"

#include <atomic>

namespace zelvane {

namespace {

std::atomic<SimdPath>& chosenPath() {
    static std::atomic<SimdPath> path{processorHasAvx2() ? SimdPath::avx2 : SimdPath::sse2};
    return path;
}

} // namespace

bool processorHasAvx2() {
    // Also false where the system does not save the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

SimdPath simdPath() { return chosenPath().load(std::memory_order_relaxed); }

SimdPath forceSimdPath(SimdPath path) {
    if (path == SimdPath::avx2 && !processorHasAvx2()) path = SimdPath::sse2;
    chosenPath().store(path, std::memory_order_relaxed);
    return path;
}

} // namespace zelvane
