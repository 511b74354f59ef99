#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/simd_path.h"

namespace zelvane {

// Four floats in one SSE2 register with the arithmetic of a float, so that a
// loop body written once as a template over float and Float4 runs four
// elements at a time and its remainder one by one, with the same operations
// in the same order on both paths. Header only; allocates nothing.
struct Float4 {
    __m128 v;

    Float4(__m128 value) : v(value) {}
    Float4(float value) : v(_mm_set1_ps(value)) {}
};

inline Float4 operator+(Float4 a, Float4 b) { return _mm_add_ps(a.v, b.v); }
inline Float4 operator-(Float4 a, Float4 b) { return _mm_sub_ps(a.v, b.v); }
inline Float4 operator*(Float4 a, Float4 b) { return _mm_mul_ps(a.v, b.v); }
inline Float4 operator/(Float4 a, Float4 b) { return _mm_div_ps(a.v, b.v); }
inline Float4 operator-(Float4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }

template <class V>
V load(const float* values, std::size_t index);
template <>
inline float load<float>(const float* values, std::size_t index) {
    return values[index];
}
template <>
inline Float4 load<Float4>(const float* values, std::size_t index) {
    return _mm_loadu_ps(values + index);
}

// table[indices[index]] (and of the next three indices).
template <class V>
V gathered(const float* table, const std::uint32_t* indices, std::size_t index);
template <>
inline float gathered<float>(const float* table, const std::uint32_t* indices, std::size_t index) {
    return table[indices[index]];
}
template <>
inline Float4 gathered<Float4>(const float* table, const std::uint32_t* indices, std::size_t index) {
    const std::uint32_t* at = indices + index;
    return _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
}

inline void store(float* values, std::size_t index, float value) { values[index] = value; }
inline void store(float* values, std::size_t index, Float4 value) { _mm_storeu_ps(values + index, value.v); }

// Stores elements index .. index + 3 (or just index) of two arrays as
// interleaved pairs from pairs[2·index] on.
inline void storePairs(float* pairs, std::size_t index, float first, float second) {
    pairs[2 * index] = first;
    pairs[2 * index + 1] = second;
}
inline void storePairs(float* pairs, std::size_t index, Float4 first, Float4 second) {
    _mm_storeu_ps(pairs + 2 * index, _mm_unpacklo_ps(first.v, second.v));
    _mm_storeu_ps(pairs + 2 * index + 4, _mm_unpackhi_ps(first.v, second.v));
}

// (a < b) ? b : a, lane by lane: a not-a-number in a is kept.
inline float maxOf(float a, float b) { return a < b ? b : a; }
inline Float4 maxOf(Float4 a, Float4 b) { return _mm_max_ps(b.v, a.v); }
// (b < a) ? b : a, lane by lane, as std::min: a not-a-number in a is kept.
inline float minOf(float a, float b) { return b < a ? b : a; }
inline Float4 minOf(Float4 a, Float4 b) { return _mm_min_ps(b.v, a.v); }

// value where mask's bits are set, zero where they are clear.
inline float masked(float value, float mask) {
    std::uint32_t valueBits;
    std::uint32_t maskBits;
    std::memcpy(&valueBits, &value, sizeof(value));
    std::memcpy(&maskBits, &mask, sizeof(mask));
    valueBits &= maskBits;
    std::memcpy(&value, &valueBits, sizeof(value));
    return value;
}
inline Float4 masked(Float4 value, Float4 mask) { return _mm_and_ps(value.v, mask.v); }

inline float squareRoot(float value) { return std::sqrt(value); }
inline Float4 squareRoot(Float4 value) { return _mm_sqrt_ps(value.v); }

// value where test > 0, else zero (also where test is not a number).
inline float wherePositive(float test, float value) { return test > 0.0f ? value : 0.0f; }
inline Float4 wherePositive(Float4 test, Float4 value) {
    return _mm_and_ps(_mm_cmpgt_ps(test.v, _mm_setzero_ps()), value.v);
}

inline float sumOfLanes(float value) { return value; }
inline float sumOfLanes(Float4 value) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, value.v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

#if defined(__GNUC__)
#define ZELVANE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define ZELVANE_ALWAYS_INLINE inline
#endif

// Runs body.template operator()<Float4>(i) for i = first, first + 4, ... while
// four elements remain before last, then body.template operator()<float>(i)
// for each of the rest.
// Inlined into its caller so that the body's pointers stay in registers.
template <class Body>
ZELVANE_ALWAYS_INLINE void inFours(std::size_t first, std::size_t last, Body&& body) {
    std::size_t i = first;
    for (; i + 4 <= last; i += 4) body.template operator()<Float4>(i);
    for (; i < last; ++i) body.template operator()<float>(i);
}

// The SSE2 form of a loop written for any lane count (see float8.h).
template <class Body>
ZELVANE_ALWAYS_INLINE void inLanes(Sse2Lanes, std::size_t first, std::size_t last, Body&& body) {
    inFours(first, last, body);
}

// sums + x lane by lane, for sums kept four lanes wide on every path.
ZELVANE_ALWAYS_INLINE void addInFours(Float4& sums, Float4 x) { sums = sums + x; }

} // namespace zelvane
