#pragma once

#include "engine/simd_path.h"

namespace zelvane::test {

// Forces a vector path for the engines and voices built in a scope, then
// returns to the one chosen before. `path` is what was granted: SSE2 where
// AVX2 was asked for on a processor without it.
class ForcedSimdPath {
public:
    explicit ForcedSimdPath(SimdPath wanted) : previous_(simdPath()), path(forceSimdPath(wanted)) {}
    ~ForcedSimdPath() { forceSimdPath(previous_); }
    ForcedSimdPath(const ForcedSimdPath&) = delete;
    ForcedSimdPath& operator=(const ForcedSimdPath&) = delete;

private:
    SimdPath previous_;

public:
    const SimdPath path;
};

// Calls body with the lane tag of path (Sse2Lanes or Avx2Lanes), for code
// that takes the tag directly.
template <class Body>
void withLanes(SimdPath path, Body&& body) {
    if (path == SimdPath::avx2) {
        body(Avx2Lanes{});
    } else {
        body(Sse2Lanes{});
    }
}

// The paths a test runs on: SSE2, then AVX2 (SSE2 again where the processor
// lacks AVX2, as forceSimdPath grants).
inline constexpr SimdPath kBothPaths[] = {SimdPath::sse2, SimdPath::avx2};

} // namespace zelvane::test
