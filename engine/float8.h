#pragma once

#include <immintrin.h>

#include <cstddef>

#include "engine/float4.h"
#include "engine/simd_path.h"

namespace zelvane {

// Eight floats in one AVX register, the AVX2 counterpart of Float4: a loop
// body written once as a template over float, Float4 and Float8 runs eight
// elements at a time, then four, then one by one, each element through the
// same operations as on the SSE2 path. Include only after ZELVANE_AVX2_BEGIN
// (avx2_target.h), in code reached after checking the processor.
struct Float8 {
    __m256 v;

    Float8(__m256 value) : v(value) {}
    Float8(float value) : v(_mm256_set1_ps(value)) {}
};

inline Float8 operator+(Float8 a, Float8 b) { return _mm256_add_ps(a.v, b.v); }
inline Float8 operator-(Float8 a, Float8 b) { return _mm256_sub_ps(a.v, b.v); }
inline Float8 operator*(Float8 a, Float8 b) { return _mm256_mul_ps(a.v, b.v); }
inline Float8 operator/(Float8 a, Float8 b) { return _mm256_div_ps(a.v, b.v); }
inline Float8 operator-(Float8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }

template <>
inline Float8 load<Float8>(const float* values, std::size_t index) {
    return _mm256_loadu_ps(values + index);
}

template <>
inline Float8 gathered<Float8>(const float* table, const std::uint32_t* indices, std::size_t index) {
    // Band, peak and slot indices stay far below 2^31, so they read as signed.
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + index));
    return _mm256_i32gather_ps(table, at, 4);
}

inline void store(float* values, std::size_t index, Float8 value) {
    _mm256_storeu_ps(values + index, value.v);
}

inline Float8 masked(Float8 value, Float8 mask) { return _mm256_and_ps(value.v, mask.v); }

inline Float8 squareRoot(Float8 value) { return _mm256_sqrt_ps(value.v); }
inline Float8 wherePositive(Float8 test, Float8 value) {
    return _mm256_and_ps(_mm256_cmp_ps(test.v, _mm256_setzero_ps(), _CMP_GT_OQ), value.v);
}

inline Float8 maxOf(Float8 a, Float8 b) { return _mm256_max_ps(b.v, a.v); }

inline Float4 lowHalf(Float8 value) { return _mm256_castps256_ps128(value.v); }
inline Float4 highHalf(Float8 value) { return _mm256_extractf128_ps(value.v, 1); }

// Sums kept in four lanes take elements i and i + 4 in turn, as they would
// have four at a time.
ZELVANE_ALWAYS_INLINE void addInFours(Float4& sums, Float8 x) {
    sums = sums + lowHalf(x);
    sums = sums + highHalf(x);
}

// Runs body<Float8> over blocks of eight from first, then body<Float4> over
// a block of four if one remains, then body<float> for each of the rest.
template <class Body>
ZELVANE_ALWAYS_INLINE void inLanes(Avx2Lanes, std::size_t first, std::size_t last, Body&& body) {
    std::size_t i = first;
    for (; i + 8 <= last; i += 8) body.template operator()<Float8>(i);
    if (i + 4 <= last) {
        body.template operator()<Float4>(i);
        i += 4;
    }
    for (; i < last; ++i) body.template operator()<float>(i);
}

} // namespace zelvane
