#pragma once

#include <cstddef>

#include "engine/fft_complex.h"
#include "engine/fft_sse.h"

// The step between RealFft's half-size complex transform and the real
// spectrum. Forward: the complex spectrum z of the even and odd samples
// becomes the packed real spectrum x (bins 0 .. M − 1, Nyquist in bin 0's
// imaginary part); inverse: the packed spectrum becomes twice z. Bins k and
// M − k come from entries k and M − k together, with twiddles[k] =
// −i·e^(−2πi·k/N) (interleaved floats, M/2 + 1 values).
namespace zelvane::fft_detail {

template <bool kForward, typename Source, typename Target>
void packScalar(Source source, Target target, const float* twiddles, std::size_t m, std::size_t from) {
    const InterleavedView<const float> w{twiddles};
    for (std::size_t k = from; k <= m / 2; ++k) {
        const Complex a = source.load(k);
        const Complex b = source.load(m - k);
        const Complex t = w.load(k);
        float p;
        float q;
        float sr;
        float di;
        if constexpr (kForward) {
            sr = (a.re + b.re) * 0.5f;
            const float dr = (a.re - b.re) * 0.5f;
            const float si = (a.im + b.im) * 0.5f;
            di = (a.im - b.im) * 0.5f;
            p = t.re * dr - t.im * si;
            q = t.re * si + t.im * dr;
        } else {
            sr = a.re + b.re;
            const float dr = a.re - b.re;
            const float si = a.im + b.im;
            di = a.im - b.im;
            p = t.re * dr + t.im * si;
            q = t.re * si - t.im * dr;
        }
        // For k = M/2 both writes land on one entry and the second stands.
        target.store(k, {sr + p, di + q});
        target.store(m - k, {sr - p, q - di});
    }
}

inline Quad loadQuad(const float* interleaved) {
    const __m128 lo = _mm_loadu_ps(interleaved);
    const __m128 hi = _mm_loadu_ps(interleaved + 4);
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void storeQuad(float* interleaved, Quad q) {
    _mm_storeu_ps(interleaved, _mm_unpacklo_ps(q.re, q.im));
    _mm_storeu_ps(interleaved + 4, _mm_unpackhi_ps(q.re, q.im));
}

inline Quad reversed(Quad q) {
    return {_mm_shuffle_ps(q.re, q.re, _MM_SHUFFLE(0, 1, 2, 3)),
            _mm_shuffle_ps(q.im, q.im, _MM_SHUFFLE(0, 1, 2, 3))};
}

// Four bins k .. k + 3 (low) and the four bins M − k − 3 .. M − k (high,
// lowest bin first in b and in high) with the arithmetic of packScalar.
template <bool kForward>
inline void packQuads(Quad a, Quad b, Quad w, Quad& low, Quad& high) {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 sr = _mm_add_ps(a.re, b.re);
    __m128 dr = _mm_sub_ps(a.re, b.re);
    __m128 si = _mm_add_ps(a.im, b.im);
    __m128 di = _mm_sub_ps(a.im, b.im);
    __m128 p;
    __m128 q;
    if constexpr (kForward) {
        sr = _mm_mul_ps(sr, half);
        dr = _mm_mul_ps(dr, half);
        si = _mm_mul_ps(si, half);
        di = _mm_mul_ps(di, half);
        p = _mm_sub_ps(_mm_mul_ps(w.re, dr), _mm_mul_ps(w.im, si));
        q = _mm_add_ps(_mm_mul_ps(w.re, si), _mm_mul_ps(w.im, dr));
    } else {
        p = _mm_add_ps(_mm_mul_ps(w.re, dr), _mm_mul_ps(w.im, si));
        q = _mm_sub_ps(_mm_mul_ps(w.re, si), _mm_mul_ps(w.im, dr));
    }
    low = {_mm_add_ps(sr, p), _mm_add_ps(di, q)};
    high = {_mm_sub_ps(sr, p), _mm_sub_ps(q, di)};
}

// Interleaved arrays, four bins k and four bins M − k at a time with the
// arithmetic of packScalar, then packScalar for what is left. Source and
// target are distinct.
template <bool kForward>
void pack(const float* source, float* target, const float* twiddles, std::size_t m) {
    if (m == 0) return;
    const Complex z0 = InterleavedView<const float>{source}.load(0);
    InterleavedView<float>{target}.store(0, {z0.re + z0.im, z0.re - z0.im});
    std::size_t k = 1;
    // While the four low bins stay below the four high ones.
    for (; 2 * k + 6 < m; k += 4) {
        Quad low;
        Quad high;
        packQuads<kForward>(loadQuad(source + 2 * k), reversed(loadQuad(source + 2 * (m - k - 3))),
                            loadQuad(twiddles + 2 * k), low, high);
        storeQuad(target + 2 * k, low);
        storeQuad(target + 2 * (m - k - 3), reversed(high));
    }
    packScalar<kForward>(InterleavedView<const float>{source}, InterleavedView<float>{target}, twiddles, m,
                         k);
}

// The forward packing of split arrays, one bin pair at a time.
inline void packSplit(SplitView<const float> source, SplitView<float> target, const float* twiddles,
                      std::size_t m) {
    if (m == 0) return;
    const Complex z0 = source.load(0);
    target.store(0, {z0.re + z0.im, z0.re - z0.im});
    packScalar<true>(source, target, twiddles, m, 1);
}

// The forward packing of an interleaved array into split ones, four bin pairs
// at a time as pack does.
inline void packSplit(InterleavedView<const float> source, SplitView<float> target, const float* twiddles,
                      std::size_t m) {
    if (m == 0) return;
    const Complex z0 = source.load(0);
    target.store(0, {z0.re + z0.im, z0.re - z0.im});
    std::size_t k = 1;
    for (; 2 * k + 6 < m; k += 4) {
        Quad low;
        Quad high;
        packQuads<true>(loadQuad(source.data + 2 * k), reversed(loadQuad(source.data + 2 * (m - k - 3))),
                        loadQuad(twiddles + 2 * k), low, high);
        high = reversed(high);
        _mm_storeu_ps(target.re + k, low.re);
        _mm_storeu_ps(target.im + k, low.im);
        _mm_storeu_ps(target.re + (m - k - 3), high.re);
        _mm_storeu_ps(target.im + (m - k - 3), high.im);
    }
    packScalar<true>(source, target, twiddles, m, k);
}

} // namespace zelvane::fft_detail
