#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "engine/fft_complex.h"

namespace zelvane::fft_detail {

// Four complex values as a vector of real parts and a vector of imaginary
// parts (split data, and the lanes of SimdFft).
struct Quad {
    __m128 re;
    __m128 im;
};

inline Quad operator+(Quad a, Quad b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline Quad operator-(Quad a, Quad b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }
inline Quad operator*(float s, Quad a) {
    const __m128 scale = _mm_set1_ps(s);
    return {_mm_mul_ps(scale, a.re), _mm_mul_ps(scale, a.im)};
}
// a + i·b and a − i·b.
inline Quad plusTimesI(Quad a, Quad b) { return {_mm_sub_ps(a.re, b.im), _mm_add_ps(a.im, b.re)}; }
inline Quad minusTimesI(Quad a, Quad b) { return {_mm_add_ps(a.re, b.im), _mm_sub_ps(a.im, b.re)}; }
// a times (c + i·s).
inline Quad rotate(Quad a, __m128 c, __m128 s) {
    return {_mm_sub_ps(_mm_mul_ps(a.re, c), _mm_mul_ps(a.im, s)),
            _mm_add_ps(_mm_mul_ps(a.re, s), _mm_mul_ps(a.im, c))};
}
// a times (c − i·s).
inline Quad rotateBack(Quad a, __m128 c, __m128 s) {
    return {_mm_add_ps(_mm_mul_ps(a.re, c), _mm_mul_ps(a.im, s)),
            _mm_sub_ps(_mm_mul_ps(a.im, c), _mm_mul_ps(a.re, s))};
}
inline Quad multiply(Quad a, Quad w) { return rotate(a, w.re, w.im); }
inline Quad multiplyConjugate(Quad a, Quad w) { return rotateBack(a, w.re, w.im); }

// Two complex values interleaved in one vector: (re0, im0, re1, im1).
struct Pair {
    __m128 v;
};

inline __m128 swapParts(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
// Sign masks for the real and for the imaginary positions.
inline __m128 realSigns() { return _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f); }
inline __m128 imagSigns() { return _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f); }

inline Pair operator+(Pair a, Pair b) { return {_mm_add_ps(a.v, b.v)}; }
inline Pair operator-(Pair a, Pair b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Pair operator*(float s, Pair a) { return {_mm_mul_ps(_mm_set1_ps(s), a.v)}; }
inline Pair plusTimesI(Pair a, Pair b) { return {_mm_add_ps(a.v, _mm_xor_ps(swapParts(b.v), realSigns()))}; }
inline Pair minusTimesI(Pair a, Pair b) { return {_mm_add_ps(a.v, _mm_xor_ps(swapParts(b.v), imagSigns()))}; }
inline Pair multiply(Pair a, Pair w) {
    const __m128 wr = _mm_shuffle_ps(w.v, w.v, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 wi = _mm_shuffle_ps(w.v, w.v, _MM_SHUFFLE(3, 3, 1, 1));
    return {_mm_add_ps(_mm_mul_ps(a.v, wr), _mm_xor_ps(_mm_mul_ps(swapParts(a.v), wi), realSigns()))};
}
inline Pair multiplyConjugate(Pair a, Pair w) {
    const __m128 wr = _mm_shuffle_ps(w.v, w.v, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 wi = _mm_shuffle_ps(w.v, w.v, _MM_SHUFFLE(3, 3, 1, 1));
    return {_mm_add_ps(_mm_mul_ps(a.v, wr), _mm_xor_ps(_mm_mul_ps(swapParts(a.v), wi), imagSigns()))};
}

// Array views that move two (interleaved) or four (split) values at a time,
// beside the one-value views of fft_complex.h. Unaligned access: the arrays
// belong to the callers.
template <typename Float>
struct PairView {
    using Value = Pair;
    static constexpr std::size_t kWidth = 2;
    Float* data;
    Pair load(std::size_t i) const { return {_mm_loadu_ps(data + 2 * i)}; }
    void store(std::size_t i, Pair p) const { _mm_storeu_ps(data + 2 * i, p.v); }
    PairView shifted(std::size_t i) const { return {data + 2 * i}; }
};

template <typename Float>
struct QuadView {
    using Value = Quad;
    static constexpr std::size_t kWidth = 4;
    Float* re;
    Float* im;
    Quad load(std::size_t i) const { return {_mm_loadu_ps(re + i), _mm_loadu_ps(im + i)}; }
    void store(std::size_t i, Quad q) const {
        _mm_storeu_ps(re + i, q.re);
        _mm_storeu_ps(im + i, q.im);
    }
    QuadView shifted(std::size_t i) const { return {re + i, im + i}; }
};

} // namespace zelvane::fft_detail
