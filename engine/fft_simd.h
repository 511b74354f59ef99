#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/aligned_memory.h"

namespace zelvane {

enum class FftDirection { forward, backward };

// Four-lane SSE2 complex FFT of one power-of-two size from 16 to 2^26
// points: four interleaved quarter-size transforms, one per lane, joined by a
// radix-4 step across the lanes, in natural order and unscaled. Owns one
// 64-byte aligned twiddle block allocated by create; transform allocates
// nothing and changes no state, so one setup may serve several threads.
class SimdFft {
public:
    static constexpr std::size_t kMinSize = 16;
    static constexpr std::size_t kMaxSize = std::size_t{1} << 26;

    // Null for a size it refuses (below 16, above 2^26 or not a power of two)
    // and when allocation fails. Takes the vector path in effect (simd_path.h).
    static std::unique_ptr<SimdFft> create(std::size_t n);

    std::size_t size() const { return static_cast<std::size_t>(n_); }

    // input, output and work each hold size() interleaved complex values
    // (2 * size() floats) on 16-byte boundaries. input may be output; work
    // must differ from both.
    void transform(const float* input, float* output, float* work, FftDirection direction) const;

    // The forward transform up to, not including, the join across the lanes,
    // for a caller that fuses the join into its own next step: the lanes are
    // left in `lanes` in the internal form. Only where joinsInPairs(); input,
    // lanes and work all differ.
    void forwardLanes(const float* input, float* lanes, float* work) const;
    // The backward transform up to, not including, its last sweep, which
    // for N ≥ 64 is a radix-4 pass with no twiddles: four-point DFTs of
    // elements 4k .. 4k + 3 into elements k + r·N/16 (r = 0 .. 3), each
    // element then holding the outputs 4e .. 4e + 3. For a caller that fuses
    // that pass into its own next step; only where joinsInPairs() and
    // N ≥ 64. Input, lanes and work all differ.
    void backwardLanes(const float* input, float* lanes, float* work) const;
    // The same after the join across the lanes, which the caller ran
    // (fft_lane_join_avx2.h); joined, lanes and work all differ.
    void backwardLanesFromJoined(const float* joined, float* lanes, float* work) const;
    // The AVX2 path joins two groups of lanes at a time, with the join
    // twiddles pair-ordered (fft_lane_join_avx2.h).
    bool joinsInPairs() const { return pairJoin_; }
    const float* joinTwiddles() const { return combinationTwiddles_; }

private:
    // A quarter of 2^26 splits into one radix-2 and at most twelve radix-4
    // passes; the list also holds N/4 and the factor count.
    static constexpr std::size_t kFactorListLength = 16;

    SimdFft() = default;
    template <bool kForward>
    void run(const float* input, float* output, float* work) const;
    template <bool kForward>
    void runSweeps(const float* source, float* last, float* other, std::int32_t count) const;
    std::int32_t sweepCount() const;

    std::int32_t n_ = 0;
    bool avx2_ = false;      // the path in effect at create: radix-2 and -4 passes in AVX registers
    bool pairJoin_ = false;  // AVX2 with N a multiple of 32: the join two groups at a time
    std::int32_t ncvec_ = 0; // vector elements of four complex values: N/4
    std::array<std::int32_t, kFactorListLength> factors_{}; // N/4, count, factors in pass order
    AlignedFloats block_;
    const float* combinationTwiddles_ = nullptr; // start of block_
    const float* passTwiddles_ = nullptr;        // after the combination twiddles
};

} // namespace zelvane
