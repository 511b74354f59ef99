#pragma once

namespace zelvane {

// The vector instruction set the hot loops run on: SSE2, which every x86-64
// processor has, or AVX2 where the processor and the system support it. The
// choice is made once per process from the processor's features; engines and
// voices take the path in effect when they are built.
enum class SimdPath { sse2, avx2 };

// Tags that select a loop's SSE2 or AVX2 form at compile time.
struct Sse2Lanes {};
struct Avx2Lanes {};

bool processorHasAvx2();
SimdPath simdPath();
// Makes engines and voices built from now on use path, so that both paths
// can be compared in one process. AVX2 is refused where the processor lacks
// it. Returns the path now in effect.
SimdPath forceSimdPath(SimdPath path);

} // namespace zelvane
