#pragma once

#include <emmintrin.h>

#include <numbers>

namespace zelvane {

// Single-precision exponential on SSE2, the same on every platform and for
// every lane. Each value is computed in double precision (range reduction by
// ln 2, then a degree-11 Taylor polynomial whose truncation error stays below
// 1e-14) and rounded once to float, so results are within one unit in the
// last place of the exact exponential. NaN stays NaN, +inf gives +inf,
// -inf gives 0.
namespace vector_exp_detail {

inline __m128d expDouble(__m128d x) {
    // Past these the float result is +inf or 0 anyway; clamping keeps 2^k a
    // normal double. The clamp operand order lets a NaN in x pass through.
    x = _mm_min_pd(_mm_set1_pd(89.0), x);
    x = _mm_max_pd(_mm_set1_pd(-105.0), x);

    constexpr double log2e = std::numbers::log2e;
    constexpr double ln2 = std::numbers::ln2;
    const __m128i k = _mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(log2e)));
    const __m128d r = _mm_sub_pd(x, _mm_mul_pd(_mm_cvtepi32_pd(k), _mm_set1_pd(ln2)));

    // |r| <= ln2 / 2: Taylor series of e^r by Horner's rule, 1/11! first.
    constexpr double inverseFactorials[] = {
        1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
        1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,      1.0 / 2.0,     1.0,          1.0};
    __m128d p = _mm_set1_pd(inverseFactorials[0]);
    for (int term = 1; term < 12; ++term) {
        p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(inverseFactorials[term]));
    }

    // 2^k from the exponent field; k stays within [-152, 129] after the clamp.
    const __m128i biased = _mm_add_epi32(k, _mm_set1_epi32(1023));
    const __m128i exponentBits = _mm_slli_epi64(_mm_unpacklo_epi32(biased, _mm_setzero_si128()), 52);
    return _mm_mul_pd(p, _mm_castsi128_pd(exponentBits));
}

} // namespace vector_exp_detail

inline __m128 expFloat4(__m128 x) {
    const __m128 low = _mm_cvtpd_ps(vector_exp_detail::expDouble(_mm_cvtps_pd(x)));
    const __m128 high = _mm_cvtpd_ps(vector_exp_detail::expDouble(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(low, high);
}

inline float expFloat(float x) {
    const __m128d value = _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(x));
    return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), vector_exp_detail::expDouble(value)));
}

} // namespace zelvane
