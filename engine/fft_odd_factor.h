#pragma once

#include <cstddef>
#include <numbers>

#include "engine/fft_complex.h"
#include "engine/fft_sse.h"

// The odd-factor stages of ComplexFft on n = P·m points: after the m
// power-of-two sub-transforms, column i (i < P) is the m values at i, i + P,
// ..., i + (m − 1)·P; each is turned by the decimation twiddles and replaced
// by its m-point DFT. Written once for every array view; a view of width w
// handles w columns at a time, so P must be a multiple of its width.
namespace zelvane::fft_detail {

// Value k of a column's row j ≥ 1 turned by the decimation twiddle k of
// that row, conjugated going backward; row j's twiddles start at (j − 1)·P.
template <bool kForward, typename View, typename TwiddleView>
auto turned(View data, TwiddleView twiddles, std::size_t k, std::size_t twiddle) {
    const auto a = data.load(k);
    const auto w = twiddles.load(twiddle);
    return kForward ? multiply(a, w) : multiplyConjugate(a, w);
}

// The twiddles are applied as the columns are read, so that the data is
// passed over once for both.
template <bool kForward, typename View, typename TwiddleView>
void radix3Columns(View data, TwiddleView twiddles, std::size_t p) {
    // sin(π/3) in single precision.
    constexpr float kSin60 = static_cast<float>(std::numbers::sqrt3 / 2);
    for (std::size_t i = 0; i < p; i += View::kWidth) {
        const auto a0 = data.load(i);
        const auto a1 = turned<kForward>(data, twiddles, i + p, i);
        const auto a2 = turned<kForward>(data, twiddles, i + 2 * p, p + i);
        const auto s = a1 + a2;
        const auto t = a0 - 0.5f * s;
        const auto u = kSin60 * (a1 - a2);
        data.store(i, a0 + s);
        data.store(i + p, kForward ? minusTimesI(t, u) : plusTimesI(t, u));
        data.store(i + 2 * p, kForward ? plusTimesI(t, u) : minusTimesI(t, u));
    }
}

template <bool kForward, typename View, typename TwiddleView>
void radix5Columns(View data, TwiddleView twiddles, std::size_t p) {
    // cos and sin of 2π/5 and 4π/5 in single precision.
    constexpr float kCos1 = 0.309016994374947424f;
    constexpr float kCos2 = -0.809016994374947424f;
    constexpr float kSin1 = 0.951056516295153572f;
    constexpr float kSin2 = 0.587785252292473129f;
    for (std::size_t i = 0; i < p; i += View::kWidth) {
        const auto a0 = data.load(i);
        const auto a1 = turned<kForward>(data, twiddles, i + p, i);
        const auto a2 = turned<kForward>(data, twiddles, i + 2 * p, p + i);
        const auto a3 = turned<kForward>(data, twiddles, i + 3 * p, 2 * p + i);
        const auto a4 = turned<kForward>(data, twiddles, i + 4 * p, 3 * p + i);
        const auto s1 = a1 + a4;
        const auto d1 = a1 - a4;
        const auto s2 = a2 + a3;
        const auto d2 = a2 - a3;
        const auto t1 = a0 + kCos1 * s1 + kCos2 * s2;
        const auto t2 = a0 + kCos2 * s1 + kCos1 * s2;
        const auto u1 = kSin1 * d1 + kSin2 * d2;
        const auto u2 = kSin2 * d1 - kSin1 * d2;
        data.store(i, a0 + s1 + s2);
        if constexpr (kForward) {
            data.store(i + p, minusTimesI(t1, u1));
            data.store(i + 2 * p, minusTimesI(t2, u2));
            data.store(i + 3 * p, plusTimesI(t2, u2));
            data.store(i + 4 * p, plusTimesI(t1, u1));
        } else {
            data.store(i + p, plusTimesI(t1, u1));
            data.store(i + 2 * p, plusTimesI(t2, u2));
            data.store(i + 3 * p, minusTimesI(t2, u2));
            data.store(i + 4 * p, minusTimesI(t1, u1));
        }
    }
}

// Any other odd m, one column at a time through the m-value scratch: the
// direct DFT with roots[t] = e^(−2πi·t/m), summed in increasing order.
template <bool kForward, typename View, typename TwiddleView>
void genericColumns(View data, TwiddleView twiddles, std::size_t p, std::size_t m, const Complex* roots,
                    Complex* scratch) {
    static_assert(View::kWidth == 1, "the scratch holds one column");
    for (std::size_t i = 0; i < p; ++i) {
        scratch[0] = data.load(i);
        for (std::size_t j = 1; j < m; ++j) {
            scratch[j] = turned<kForward>(data, twiddles, i + j * p, (j - 1) * p + i);
        }
        Complex sum = scratch[0];
        for (std::size_t l = 1; l < m; ++l) sum = sum + scratch[l];
        data.store(i, sum);
        for (std::size_t k = 1; k < m; ++k) {
            Complex y = scratch[0];
            for (std::size_t l = 1; l < m; ++l) {
                const Complex w = roots[(k * l) % m];
                y = y + (kForward ? multiply(scratch[l], w) : multiplyConjugate(scratch[l], w));
            }
            data.store(i + k * p, y);
        }
    }
}

} // namespace zelvane::fft_detail
