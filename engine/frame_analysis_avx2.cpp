/*
 * Compiles the shared frame-analysis passes for AVX2 lanes between the target markers, with the
 * shared headers included before them; the only AVX2-specific piece is the eight-band bin-pair
 * load.
 */
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/avx2_target.h"
#include "engine/band_engine.h"
#include "engine/float4.h"

// Every header the passes share with other files is included above.
ZELVANE_AVX2_BEGIN

#include "engine/float8.h"
#include "engine/frame_analysis_passes.h"

namespace zelvane {

namespace {

template <>
inline BinPair<Float8> loadBinPairs<Float8>(const float* row, const std::uint64_t* index, std::size_t j) {
    // Two four-band loads, the first in the low half, so lane k holds band j + k as on the
    // narrower paths.
    const BinPair<Float4> first = loadBinPairs<Float4>(row, index, j);
    const BinPair<Float4> second = loadBinPairs<Float4>(row, index, j + 4);
    return {_mm256_set_m128(second.low.v, first.low.v), _mm256_set_m128(second.high.v, first.high.v)};
}

} // namespace

ZELVANE_FRAME_ANALYSIS_PASSES(Avx2Lanes)

} // namespace zelvane

ZELVANE_AVX2_END
