#pragma once

#include <cstddef>

// SimdFft's four-point join across its lanes in AVX2 registers, two groups of
// four outputs at a time: eight real parts in one register and their eight
// imaginary parts in another, so that the turns and the multiplications by i
// need no shuffles. Every value goes through the same operations as on the
// SSE2 path, so the results are the same bits. Only where the processor has
// AVX2 (simd_path.h), for ncvec a multiple of 8.
//
// The eight outputs q = 8h .. 8h + 7 of pair h sit in the registers in the
// order 0, 1, 4, 5, 2, 3, 6, 7, so that one unpack interleaves them. The
// twiddles are laid out alike: per pair, per turned row, eight cosines then
// eight sines (joinTwiddleIndex).
namespace zelvane::fft_detail {

// Register position of output q within its pair.
constexpr std::size_t pairSlot(std::size_t q) { return (q & 1) | ((q & 4) >> 1) | ((q & 2) << 1); }

// Where the cosine of row `row` (of `rows` per pair) at output q sits in a
// pair-ordered table; its sine follows eight floats later.
constexpr std::size_t joinTwiddleIndex(std::size_t q, std::size_t row, std::size_t rows) {
    return 16 * (rows * (q / 8) + row) + pairSlot(q % 8);
}

void combineForwardAvx2(const float* lanes, float* output, const float* twiddles, std::size_t ncvec);
void combineBackwardAvx2(const float* input, float* lanes, const float* twiddles, std::size_t ncvec);

// ComplexFft's backward decimation for m = 3 fused with the first step of
// its three power-of-two transforms of p points: lane set j (2·j·p floats
// into `lanes`) gets combineBackwardAvx2 of input values 3i + j.
void decimateCombineBackwardAvx2(const float* input, float* lanes, const float* twiddles, std::size_t p);

// ComplexFft's forward odd-factor step (m = 3 or 5) read straight from the
// lanes of its m power-of-two transforms of p points: each is joined as by
// combineForwardAvx2, then column i is turned by its decimation twiddles and
// replaced by its m-point DFT, written interleaved to output. Lane set j
// starts 2·j·p floats into `lanes`; `columnTwiddles` holds, per pair of the
// join and per join row r, the m − 1 rows of decimation twiddles of the
// columns q + r·p/4, pair-ordered (joinTwiddleIndex with 4·(m − 1) rows).
void joinOddColumnsForwardAvx2(std::size_t m, const float* lanes, float* output, const float* joinTwiddles,
                               const float* columnTwiddles, std::size_t p);
// The same, written to a real and an imaginary array.
void joinOddColumnsForwardSplitAvx2(std::size_t m, const float* lanes, float* outputReal, float* outputImag,
                                    const float* joinTwiddles, const float* columnTwiddles, std::size_t p);

// ComplexFft's backward odd-factor step (m = 3 or 5, p ≥ 64) fused with the
// last sweep of its m power-of-two transforms, read from the lanes that
// SimdFft::backwardLanes left: column i is turned by the conjugates of its
// decimation twiddles (split tables, row j − 1 of the m − 1 starting at
// (j − 1)·p) and replaced by its m-point DFT, written interleaved to output.
void sweepOddColumnsBackwardAvx2(std::size_t m, const float* lanes, float* output, const float* twiddlesReal,
                                 const float* twiddlesImag, std::size_t p);

} // namespace zelvane::fft_detail
