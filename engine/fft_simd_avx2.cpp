#include "engine/fft_simd_avx2.h"

#include <immintrin.h>

#include <cstddef>

#include "engine/avx2_target.h"

ZELVANE_AVX2_BEGIN

namespace zelvane::fft_detail {

namespace {

// One vector element: the real parts in the low half, the imaginary parts in
// the high half.
__m256 halvesSwapped(__m256 v) { return _mm256_permute2f128_ps(v, v, 1); }
__m256 lowHalfSigns() { return _mm256_setr_ps(-0.0f, -0.0f, -0.0f, -0.0f, 0, 0, 0, 0); }
__m256 highHalfSigns() { return _mm256_setr_ps(0, 0, 0, 0, -0.0f, -0.0f, -0.0f, -0.0f); }

// a + i·b and a − i·b.
__m256 plusTimesI(__m256 a, __m256 b) {
    return _mm256_add_ps(a, _mm256_xor_ps(halvesSwapped(b), lowHalfSigns()));
}
__m256 minusTimesI(__m256 a, __m256 b) {
    return _mm256_add_ps(a, _mm256_xor_ps(halvesSwapped(b), highHalfSigns()));
}

// A pass twiddle (c, s) as the factors of a·c + swapped(a)·s: turning by the
// conjugate forward, by the twiddle itself backward.
struct Turn {
    __m256 cosines;
    __m256 sines;
};

template <bool kForward>
Turn turnFrom(const float* pair) {
    const __m256 s = _mm256_broadcast_ss(pair + 1);
    return {_mm256_broadcast_ss(pair), _mm256_xor_ps(s, kForward ? highHalfSigns() : lowHalfSigns())};
}

__m256 turned(__m256 a, Turn t) {
    return _mm256_add_ps(_mm256_mul_ps(a, t.cosines), _mm256_mul_ps(halvesSwapped(a), t.sines));
}

template <bool kInterleaved>
__m256 load(const float* base, std::size_t e) {
    const __m256 v = _mm256_loadu_ps(base + 8 * e);
    if constexpr (kInterleaved) {
        return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    } else {
        return v;
    }
}

template <bool kInterleaved>
void store(float* base, std::size_t e, __m256 v) {
    if constexpr (kInterleaved) {
        v = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    _mm256_storeu_ps(base + 8 * e, v);
}

template <bool kForward>
void dft4(__m256 a0, __m256 a1, __m256 a2, __m256 a3, __m256& b0, __m256& b1, __m256& b2, __m256& b3) {
    const __m256 sum02 = _mm256_add_ps(a0, a2);
    const __m256 diff02 = _mm256_sub_ps(a0, a2);
    const __m256 sum13 = _mm256_add_ps(a1, a3);
    const __m256 diff13 = _mm256_sub_ps(a1, a3);
    b0 = _mm256_add_ps(sum02, sum13);
    b2 = _mm256_sub_ps(sum02, sum13);
    if constexpr (kForward) {
        b1 = minusTimesI(diff02, diff13);
        b3 = plusTimesI(diff02, diff13);
    } else {
        b1 = plusTimesI(diff02, diff13);
        b3 = minusTimesI(diff02, diff13);
    }
}

template <bool kForward, bool kIn, bool kOut>
void radix4Pass(const float* in, float* out, std::size_t doneLength, std::size_t stride,
                const float* twiddles) {
    const std::size_t digitStride = stride * doneLength;
    for (std::size_t k = 0; k < doneLength; ++k) {
        const std::size_t source = stride * 4 * k;
        __m256 b0, b1, b2, b3;
        dft4<kForward>(load<kIn>(in, source), load<kIn>(in, source + stride),
                       load<kIn>(in, source + 2 * stride), load<kIn>(in, source + 3 * stride), b0, b1, b2,
                       b3);
        const std::size_t target = stride * k;
        store<kOut>(out, target, b0);
        store<kOut>(out, target + digitStride, b1);
        store<kOut>(out, target + 2 * digitStride, b2);
        store<kOut>(out, target + 3 * digitStride, b3);
    }
    for (std::size_t i = 1; i < stride; ++i) {
        const Turn t1 = turnFrom<kForward>(twiddles + 2 * i);
        const Turn t2 = turnFrom<kForward>(twiddles + 2 * (stride + i));
        const Turn t3 = turnFrom<kForward>(twiddles + 2 * (2 * stride + i));
        for (std::size_t k = 0; k < doneLength; ++k) {
            const std::size_t source = i + stride * 4 * k;
            __m256 b0, b1, b2, b3;
            dft4<kForward>(load<kIn>(in, source), load<kIn>(in, source + stride),
                           load<kIn>(in, source + 2 * stride), load<kIn>(in, source + 3 * stride), b0, b1, b2,
                           b3);
            const std::size_t target = i + stride * k;
            store<kOut>(out, target, b0);
            store<kOut>(out, target + digitStride, turned(b1, t1));
            store<kOut>(out, target + 2 * digitStride, turned(b2, t2));
            store<kOut>(out, target + 3 * digitStride, turned(b3, t3));
        }
    }
}

// The radix-2 pass and the radix-4 pass after it in one sweep, as on the
// SSE2 path.
template <bool kForward, bool kIn, bool kOut>
void radix2Then4Pass(const float* in, float* out, std::size_t stride, const float* twiddles) {
    const std::size_t quarterStride = stride / 4;
    const float* twiddles4 = twiddles + 2 * stride;
    for (std::size_t i = 0; i < quarterStride; ++i) {
        __m256 sums[4];
        __m256 differences[4];
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t position = i + quarterStride * j;
            const __m256 a0 = load<kIn>(in, position);
            const __m256 a1 = load<kIn>(in, position + stride);
            sums[j] = _mm256_add_ps(a0, a1);
            differences[j] = _mm256_sub_ps(a0, a1);
            if (position != 0) {
                differences[j] = turned(differences[j], turnFrom<kForward>(twiddles + 2 * position));
            }
        }
        const Turn t1 = turnFrom<kForward>(twiddles4 + 2 * i);
        const Turn t2 = turnFrom<kForward>(twiddles4 + 2 * (quarterStride + i));
        const Turn t3 = turnFrom<kForward>(twiddles4 + 2 * (2 * quarterStride + i));
        const std::size_t digitStride = 2 * quarterStride;
        for (std::size_t k = 0; k < 2; ++k) {
            const __m256* a = k == 0 ? sums : differences;
            __m256 b0, b1, b2, b3;
            dft4<kForward>(a[0], a[1], a[2], a[3], b0, b1, b2, b3);
            const std::size_t target = i + quarterStride * k;
            store<kOut>(out, target, b0);
            if (i == 0) {
                store<kOut>(out, target + digitStride, b1);
                store<kOut>(out, target + 2 * digitStride, b2);
                store<kOut>(out, target + 3 * digitStride, b3);
            } else {
                store<kOut>(out, target + digitStride, turned(b1, t1));
                store<kOut>(out, target + 2 * digitStride, turned(b2, t2));
                store<kOut>(out, target + 3 * digitStride, turned(b3, t3));
            }
        }
    }
}

template <bool kForward>
void passIn(PassForm form, const float* in, float* out, std::size_t doneLength, std::size_t stride,
            const float* twiddles) {
    if (form.radix == 2) {
        if (form.inInterleaved) {
            radix2Then4Pass<kForward, true, false>(in, out, stride, twiddles);
        } else if (form.outInterleaved) {
            radix2Then4Pass<kForward, false, true>(in, out, stride, twiddles);
        } else {
            radix2Then4Pass<kForward, false, false>(in, out, stride, twiddles);
        }
    } else if (form.inInterleaved) {
        radix4Pass<kForward, true, false>(in, out, doneLength, stride, twiddles);
    } else if (form.outInterleaved) {
        radix4Pass<kForward, false, true>(in, out, doneLength, stride, twiddles);
    } else {
        radix4Pass<kForward, false, false>(in, out, doneLength, stride, twiddles);
    }
}

} // namespace

void passAvx2(PassForm form, const float* in, float* out, std::size_t doneLength, std::size_t stride,
              const float* twiddles) {
    if (form.forward) {
        passIn<true>(form, in, out, doneLength, stride, twiddles);
    } else {
        passIn<false>(form, in, out, doneLength, stride, twiddles);
    }
}

} // namespace zelvane::fft_detail

ZELVANE_AVX2_END
