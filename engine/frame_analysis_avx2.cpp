#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/band_engine.h"
#include "engine/float4.h"

// What follows is compiled for AVX2 and runs only where the processor has it
// (simd_path.h). Every header the passes use is included above, so that no
// inline function another file shares is compiled for AVX2.
#pragma GCC target("avx2")

#include "engine/float8.h"
#include "engine/frame_analysis_passes.h"

namespace zelvane {

namespace {

template <>
inline Float8 loadSlots<Float8>(const float* slots, const std::uint32_t* slot, std::size_t j) {
    const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + j));
    return _mm256_i32gather_ps(slots, indices, sizeof(float));
}

template <>
inline BinPair<Float8> loadBinPairs<Float8>(const float* row, const std::uint64_t* index, std::size_t j) {
    const BinPair<Float4> first = loadBinPairs<Float4>(row, index, j);
    const BinPair<Float4> second = loadBinPairs<Float4>(row, index, j + 4);
    return {_mm256_set_m128(second.low.v, first.low.v), _mm256_set_m128(second.high.v, first.high.v)};
}

}  // namespace

ZELVANE_FRAME_ANALYSIS_PASSES(Avx2Lanes)

}  // namespace zelvane
