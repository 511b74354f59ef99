#include "engine/fft_odd_factor_avx2.h"

#include <immintrin.h>

#include <cstddef>
#include <numbers>

#include "engine/avx2_target.h"

ZELVANE_AVX2_BEGIN

namespace zelvane::fft_detail {

namespace {

// Four complex values interleaved in one register: (re0, im0, ..., re3, im3).
struct Quartet {
    __m256 v;
};

__m256 swapParts(__m256 v) { return _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)); }
__m256 realSigns() { return _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f); }
__m256 imagSigns() { return _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f); }

Quartet operator+(Quartet a, Quartet b) { return {_mm256_add_ps(a.v, b.v)}; }
Quartet operator-(Quartet a, Quartet b) { return {_mm256_sub_ps(a.v, b.v)}; }
Quartet operator*(float s, Quartet a) { return {_mm256_mul_ps(_mm256_set1_ps(s), a.v)}; }
Quartet plusTimesI(Quartet a, Quartet b) {
    return {_mm256_add_ps(a.v, _mm256_xor_ps(swapParts(b.v), realSigns()))};
}
Quartet minusTimesI(Quartet a, Quartet b) {
    return {_mm256_add_ps(a.v, _mm256_xor_ps(swapParts(b.v), imagSigns()))};
}

// a times w, or times w's conjugate going backward.
template <bool kForward>
Quartet turned(const float* data, const float* twiddles, std::size_t k, std::size_t twiddle) {
    const __m256 a = _mm256_loadu_ps(data + 2 * k);
    const __m256 w = _mm256_loadu_ps(twiddles + 2 * twiddle);
    const __m256 wr = _mm256_permute_ps(w, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256 wi = _mm256_permute_ps(w, _MM_SHUFFLE(3, 3, 1, 1));
    const __m256 cross = _mm256_xor_ps(_mm256_mul_ps(swapParts(a), wi), kForward ? realSigns() : imagSigns());
    return {_mm256_add_ps(_mm256_mul_ps(a, wr), cross)};
}

Quartet loaded(const float* data, std::size_t k) { return {_mm256_loadu_ps(data + 2 * k)}; }
void store(float* data, std::size_t k, Quartet value) { _mm256_storeu_ps(data + 2 * k, value.v); }

template <bool kForward>
void radix3(float* data, const float* twiddles, std::size_t p) {
    constexpr float kSin60 = static_cast<float>(std::numbers::sqrt3 / 2);
    for (std::size_t i = 0; i < p; i += 4) {
        const Quartet a0 = loaded(data, i);
        const Quartet a1 = turned<kForward>(data, twiddles, i + p, i);
        const Quartet a2 = turned<kForward>(data, twiddles, i + 2 * p, p + i);
        const Quartet s = a1 + a2;
        const Quartet t = a0 - 0.5f * s;
        const Quartet u = kSin60 * (a1 - a2);
        store(data, i, a0 + s);
        store(data, i + p, kForward ? minusTimesI(t, u) : plusTimesI(t, u));
        store(data, i + 2 * p, kForward ? plusTimesI(t, u) : minusTimesI(t, u));
    }
}

template <bool kForward>
void radix5(float* data, const float* twiddles, std::size_t p) {
    constexpr float kCos1 = 0.309016994374947424f;
    constexpr float kCos2 = -0.809016994374947424f;
    constexpr float kSin1 = 0.951056516295153572f;
    constexpr float kSin2 = 0.587785252292473129f;
    for (std::size_t i = 0; i < p; i += 4) {
        const Quartet a0 = loaded(data, i);
        const Quartet a1 = turned<kForward>(data, twiddles, i + p, i);
        const Quartet a2 = turned<kForward>(data, twiddles, i + 2 * p, p + i);
        const Quartet a3 = turned<kForward>(data, twiddles, i + 3 * p, 2 * p + i);
        const Quartet a4 = turned<kForward>(data, twiddles, i + 4 * p, 3 * p + i);
        const Quartet s1 = a1 + a4;
        const Quartet d1 = a1 - a4;
        const Quartet s2 = a2 + a3;
        const Quartet d2 = a2 - a3;
        const Quartet t1 = a0 + kCos1 * s1 + kCos2 * s2;
        const Quartet t2 = a0 + kCos2 * s1 + kCos1 * s2;
        const Quartet u1 = kSin1 * d1 + kSin2 * d2;
        const Quartet u2 = kSin2 * d1 - kSin1 * d2;
        store(data, i, a0 + s1 + s2);
        if constexpr (kForward) {
            store(data, i + p, minusTimesI(t1, u1));
            store(data, i + 2 * p, minusTimesI(t2, u2));
            store(data, i + 3 * p, plusTimesI(t2, u2));
            store(data, i + 4 * p, plusTimesI(t1, u1));
        } else {
            store(data, i + p, plusTimesI(t1, u1));
            store(data, i + 2 * p, plusTimesI(t2, u2));
            store(data, i + 3 * p, minusTimesI(t2, u2));
            store(data, i + 4 * p, minusTimesI(t1, u1));
        }
    }
}

} // namespace

void radix3ColumnsAvx2(bool forward, float* data, const float* twiddles, std::size_t p) {
    if (forward) {
        radix3<true>(data, twiddles, p);
    } else {
        radix3<false>(data, twiddles, p);
    }
}

void radix5ColumnsAvx2(bool forward, float* data, const float* twiddles, std::size_t p) {
    if (forward) {
        radix5<true>(data, twiddles, p);
    } else {
        radix5<false>(data, twiddles, p);
    }
}

} // namespace zelvane::fft_detail

ZELVANE_AVX2_END
