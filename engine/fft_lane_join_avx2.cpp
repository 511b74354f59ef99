#include "engine/fft_lane_join_avx2.h"

#include <immintrin.h>

#include <cstddef>
#include <numbers>

#include "engine/avx2_target.h"
#include "engine/float4.h"

ZELVANE_AVX2_BEGIN

namespace zelvane::fft_detail {

namespace {

// Eight complex values: their real parts and their imaginary parts.
struct Octet {
    __m256 re;
    __m256 im;
};

Octet operator+(Octet a, Octet b) { return {_mm256_add_ps(a.re, b.re), _mm256_add_ps(a.im, b.im)}; }
Octet operator-(Octet a, Octet b) { return {_mm256_sub_ps(a.re, b.re), _mm256_sub_ps(a.im, b.im)}; }
Octet operator*(float s, Octet a) {
    const __m256 scale = _mm256_set1_ps(s);
    return {_mm256_mul_ps(scale, a.re), _mm256_mul_ps(scale, a.im)};
}
// a + i·b and a − i·b.
Octet plusTimesI(Octet a, Octet b) { return {_mm256_sub_ps(a.re, b.im), _mm256_add_ps(a.im, b.re)}; }
Octet minusTimesI(Octet a, Octet b) { return {_mm256_add_ps(a.re, b.im), _mm256_sub_ps(a.im, b.re)}; }

// a times w, and times w's conjugate.
Octet turned(Octet a, Octet w) {
    return {_mm256_sub_ps(_mm256_mul_ps(a.re, w.re), _mm256_mul_ps(a.im, w.im)),
            _mm256_add_ps(_mm256_mul_ps(a.re, w.im), _mm256_mul_ps(a.im, w.re))};
}
Octet turnedBack(Octet a, Octet w) {
    return {_mm256_add_ps(_mm256_mul_ps(a.re, w.re), _mm256_mul_ps(a.im, w.im)),
            _mm256_sub_ps(_mm256_mul_ps(a.im, w.re), _mm256_mul_ps(a.re, w.im))};
}

// A twiddle octet of a pair-ordered table: eight cosines, then eight sines.
Octet tableTwiddles(const float* cosines) { return {_mm256_loadu_ps(cosines), _mm256_loadu_ps(cosines + 8)}; }

template <bool kForward>
void dft4(const Octet (&a)[4], Octet (&b)[4]) {
    const Octet sum02 = a[0] + a[2];
    const Octet diff02 = a[0] - a[2];
    const Octet sum13 = a[1] + a[3];
    const Octet diff13 = a[1] - a[3];
    b[0] = sum02 + sum13;
    b[2] = sum02 - sum13;
    b[1] = kForward ? minusTimesI(diff02, diff13) : plusTimesI(diff02, diff13);
    b[3] = kForward ? plusTimesI(diff02, diff13) : minusTimesI(diff02, diff13);
}

// Each 128-bit half transposed on its own.
void transposeHalves(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1));
    const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
    const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
    r0 = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2));
    r1 = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
    r2 = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
    r3 = _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3));
}

// Elements 0, 1, 4, 5 of a pair go to the low halves of its registers, 2, 3,
// 6, 7 to the high halves.
constexpr std::size_t kLowElements[4] = {0, 1, 4, 5};
constexpr std::size_t kHighElements[4] = {2, 3, 6, 7};

// Two four-float halves into one register. Built from 128-bit loads: an
// unaligned 256-bit load is split in two by the compiler anyway.
__m256 joinedHalves(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// The eight lane elements of pair h (each four real parts, then four
// imaginary parts) as one octet per lane, pair-ordered.
ZELVANE_ALWAYS_INLINE void loadLanes(const float* lanes, std::size_t h, Octet (&t)[4]) {
    const float* e = lanes + 64 * h;
    __m256 re[4], im[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const float* low = e + 8 * kLowElements[k];
        const float* high = e + 8 * kHighElements[k];
        re[k] = joinedHalves(low, high);
        im[k] = joinedHalves(low + 4, high + 4);
    }
    transposeHalves(re[0], re[1], re[2], re[3]);
    transposeHalves(im[0], im[1], im[2], im[3]);
    for (std::size_t l = 0; l < 4; ++l) t[l] = {re[l], im[l]};
}

// The inverse of loadLanes.
ZELVANE_ALWAYS_INLINE void storeLanes(float* lanes, std::size_t h, const Octet (&t)[4]) {
    __m256 re[4] = {t[0].re, t[1].re, t[2].re, t[3].re};
    __m256 im[4] = {t[0].im, t[1].im, t[2].im, t[3].im};
    transposeHalves(re[0], re[1], re[2], re[3]);
    transposeHalves(im[0], im[1], im[2], im[3]);
    float* e = lanes + 64 * h;
    for (std::size_t k = 0; k < 4; ++k) {
        float* low = e + 8 * kLowElements[k];
        float* high = e + 8 * kHighElements[k];
        _mm_storeu_ps(low, _mm256_castps256_ps128(re[k]));
        _mm_storeu_ps(low + 4, _mm256_castps256_ps128(im[k]));
        _mm_storeu_ps(high, _mm256_extractf128_ps(re[k], 1));
        _mm_storeu_ps(high + 4, _mm256_extractf128_ps(im[k], 1));
    }
}

// Eight interleaved values at `data`, pair-ordered.
Octet loadInterleaved(const float* data) {
    const __m256 low = _mm256_loadu_ps(data);
    const __m256 high = _mm256_loadu_ps(data + 8);
    return {_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Each third of loadThirds takes distinct positions of the three registers:
// two blends gather them, one permutation puts them in pair order.
template <int kFromSecond, int kFromThird>
__m256 gatherThird(const __m256 (&v)[3], __m256i order) {
    const __m256 mixed = _mm256_blend_ps(_mm256_blend_ps(v[0], v[1], kFromSecond), v[2], kFromThird);
    return _mm256_permutevar8x32_ps(mixed, order);
}

// The 24 interleaved values at `data` split by their index mod 3: thirds[j]
// holds values 3q + j (q = 0 .. 7), pair-ordered.
ZELVANE_ALWAYS_INLINE void loadThirds(const float* data, Octet (&thirds)[3]) {
    // Values 8k .. 8k + 7, pair-ordered.
    __m256 re[3], im[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const __m256 low = _mm256_loadu_ps(data + 16 * k);
        const __m256 high = _mm256_loadu_ps(data + 16 * k + 8);
        re[k] = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        im[k] = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    }
    const __m256i order0 = _mm256_setr_epi32(0, 5, 2, 7, 6, 1, 4, 3);
    const __m256i order1 = _mm256_setr_epi32(1, 2, 3, 0, 7, 4, 5, 6);
    const __m256i order2 = _mm256_setr_epi32(4, 3, 6, 1, 0, 5, 2, 7);
    thirds[0] = {gatherThird<0x86, 0x18>(re, order0), gatherThird<0x86, 0x18>(im, order0)};
    thirds[1] = {gatherThird<0x18, 0x61>(re, order1), gatherThird<0x18, 0x61>(im, order1)};
    thirds[2] = {gatherThird<0x61, 0x86>(re, order2), gatherThird<0x61, 0x86>(im, order2)};
}

void storeInterleaved(float* data, Octet v) {
    _mm256_storeu_ps(data, _mm256_unpacklo_ps(v.re, v.im));
    _mm256_storeu_ps(data + 8, _mm256_unpackhi_ps(v.re, v.im));
}

// Outputs X[q + r·ncvec] of pair h in z[r]: lane j turned by e^(−2πi·jq/N),
// then the four-point DFT across the lanes.
ZELVANE_ALWAYS_INLINE void joinForward(const float* lanes, const float* twiddles, std::size_t h,
                                       Octet (&z)[4]) {
    Octet t[4];
    loadLanes(lanes, h, t);
    const float* tw = twiddles + 48 * h;
    for (std::size_t l = 1; l < 4; ++l) t[l] = turned(t[l], tableTwiddles(tw + 16 * (l - 1)));
    dft4<true>(t, z);
}

// The m-point DFTs of fft_odd_factor.h, on decimation-turned inputs.
template <bool kForward>
void oddDft(Octet (&a)[3]) {
    // sin(π/3) in single precision.
    constexpr float kSin60 = static_cast<float>(std::numbers::sqrt3 / 2);
    const Octet s = a[1] + a[2];
    const Octet t = a[0] - 0.5f * s;
    const Octet u = kSin60 * (a[1] - a[2]);
    a[0] = a[0] + s;
    a[1] = kForward ? minusTimesI(t, u) : plusTimesI(t, u);
    a[2] = kForward ? plusTimesI(t, u) : minusTimesI(t, u);
}

template <bool kForward>
void oddDft(Octet (&a)[5]) {
    // cos and sin of 2π/5 and 4π/5 in single precision.
    constexpr float kCos1 = 0.309016994374947424f;
    constexpr float kCos2 = -0.809016994374947424f;
    constexpr float kSin1 = 0.951056516295153572f;
    constexpr float kSin2 = 0.587785252292473129f;
    const Octet s1 = a[1] + a[4];
    const Octet d1 = a[1] - a[4];
    const Octet s2 = a[2] + a[3];
    const Octet d2 = a[2] - a[3];
    const Octet t1 = a[0] + kCos1 * s1 + kCos2 * s2;
    const Octet t2 = a[0] + kCos2 * s1 + kCos1 * s2;
    const Octet u1 = kSin1 * d1 + kSin2 * d2;
    const Octet u2 = kSin2 * d1 - kSin1 * d2;
    a[0] = a[0] + s1 + s2;
    if constexpr (kForward) {
        a[1] = minusTimesI(t1, u1);
        a[2] = minusTimesI(t2, u2);
        a[3] = plusTimesI(t2, u2);
        a[4] = plusTimesI(t1, u1);
    } else {
        a[1] = plusTimesI(t1, u1);
        a[2] = plusTimesI(t2, u2);
        a[3] = minusTimesI(t2, u2);
        a[4] = minusTimesI(t1, u1);
    }
}

// Eight values, pair-ordered, to split arrays in natural order.
void storeSplit(float* re, float* im, Octet v) {
    constexpr int kNatural = _MM_SHUFFLE(3, 1, 2, 0);
    _mm256_storeu_ps(re, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v.re), kNatural)));
    _mm256_storeu_ps(im, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v.im), kNatural)));
}

// store(i, v) writes the eight columns from i on.
template <std::size_t kM, typename Store>
void joinOddColumns(const float* lanes, const float* joinTwiddles, const float* columnTwiddles, std::size_t p,
                    Store store) {
    const std::size_t ncvec = p / 4;
    for (std::size_t h = 0; h < ncvec / 8; ++h) {
        Octet joined[kM][4];
        for (std::size_t j = 0; j < kM; ++j) joinForward(lanes + 2 * j * p, joinTwiddles, h, joined[j]);
        for (std::size_t r = 0; r < 4; ++r) {
            const float* tw = columnTwiddles + 16 * (4 * (kM - 1) * h + (kM - 1) * r);
            Octet column[kM];
            column[0] = joined[0][r];
            for (std::size_t j = 1; j < kM; ++j)
                column[j] = turned(joined[j][r], tableTwiddles(tw + 16 * (j - 1)));
            oddDft<true>(column);
            const std::size_t first = 8 * h + r * ncvec;
            for (std::size_t j = 0; j < kM; ++j) store(first + j * p, column[j]);
        }
    }
}

// The inverse of joinForward: rows t[r] = X[q + r·ncvec] of pair h into
// the lanes.
ZELVANE_ALWAYS_INLINE void joinBackward(const Octet (&t)[4], const float* twiddles, std::size_t h,
                                        float* lanes) {
    Octet z[4];
    dft4<false>(t, z);
    const float* tw = twiddles + 48 * h;
    for (std::size_t l = 1; l < 4; ++l) z[l] = turnedBack(z[l], tableTwiddles(tw + 16 * (l - 1)));
    storeLanes(lanes, h, z);
}

// Eight values in natural order, interleaved.
void storeInterleavedNatural(float* data, Octet v) {
    const __m256 low = _mm256_unpacklo_ps(v.re, v.im);
    const __m256 high = _mm256_unpackhi_ps(v.re, v.im);
    _mm256_storeu_ps(data, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(data + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

template <std::size_t kM>
void sweepOddColumnsBackward(const float* lanes, float* output, const float* twiddlesReal,
                             const float* twiddlesImag, std::size_t p) {
    // The last sweep's butterflies k and k + 1 side by side: their elements
    // in the low and the high halves.
    const std::size_t butterflies = p / 16;
    for (std::size_t k = 0; k < butterflies; k += 2) {
        Octet swept[kM][4];
        for (std::size_t j = 0; j < kM; ++j) {
            const float* first = lanes + 2 * j * p + 8 * 4 * k;
            const float* second = first + 8 * 4;
            Octet a[4];
            for (std::size_t e = 0; e < 4; ++e) {
                a[e] = {joinedHalves(first + 8 * e, second + 8 * e),
                        joinedHalves(first + 8 * e + 4, second + 8 * e + 4)};
            }
            dft4<false>(a, swept[j]);
        }
        // Element k + r·p/16 holds columns 4(k + r·p/16) on.
        for (std::size_t r = 0; r < 4; ++r) {
            const std::size_t first = 4 * (k + r * butterflies);
            Octet column[kM];
            column[0] = swept[0][r];
            for (std::size_t j = 1; j < kM; ++j) {
                const std::size_t w = (j - 1) * p + first;
                column[j] = turnedBack(
                    swept[j][r], {_mm256_loadu_ps(twiddlesReal + w), _mm256_loadu_ps(twiddlesImag + w)});
            }
            oddDft<false>(column);
            for (std::size_t j = 0; j < kM; ++j)
                storeInterleavedNatural(output + 2 * (first + j * p), column[j]);
        }
    }
}

} // namespace

void combineForwardAvx2(const float* lanes, float* output, const float* twiddles, std::size_t ncvec) {
    for (std::size_t h = 0; h < ncvec / 8; ++h) {
        Octet z[4];
        joinForward(lanes, twiddles, h, z);
        for (std::size_t r = 0; r < 4; ++r) storeInterleaved(output + 2 * (8 * h + r * ncvec), z[r]);
    }
}

void combineBackwardAvx2(const float* input, float* lanes, const float* twiddles, std::size_t ncvec) {
    for (std::size_t h = 0; h < ncvec / 8; ++h) {
        Octet t[4];
        for (std::size_t r = 0; r < 4; ++r) t[r] = loadInterleaved(input + 2 * (8 * h + r * ncvec));
        joinBackward(t, twiddles, h, lanes);
    }
}

void decimateCombineBackwardAvx2(const float* input, float* lanes, const float* twiddles, std::size_t p) {
    const std::size_t ncvec = p / 4;
    for (std::size_t h = 0; h < ncvec / 8; ++h) {
        // Values q + r·ncvec of sequence j are input values 3(q + r·ncvec) + j.
        Octet thirds[4][3];
        for (std::size_t r = 0; r < 4; ++r) loadThirds(input + 2 * 3 * (8 * h + r * ncvec), thirds[r]);
        for (std::size_t j = 0; j < 3; ++j) {
            const Octet t[4] = {thirds[0][j], thirds[1][j], thirds[2][j], thirds[3][j]};
            joinBackward(t, twiddles, h, lanes + 2 * j * p);
        }
    }
}

void joinOddColumnsForwardAvx2(std::size_t m, const float* lanes, float* output, const float* joinTwiddles,
                               const float* columnTwiddles, std::size_t p) {
    const auto store = [output](std::size_t i, Octet v) { storeInterleaved(output + 2 * i, v); };
    if (m == 3) {
        joinOddColumns<3>(lanes, joinTwiddles, columnTwiddles, p, store);
    } else if (m == 5) {
        joinOddColumns<5>(lanes, joinTwiddles, columnTwiddles, p, store);
    }
}

void joinOddColumnsForwardSplitAvx2(std::size_t m, const float* lanes, float* outputReal, float* outputImag,
                                    const float* joinTwiddles, const float* columnTwiddles, std::size_t p) {
    const auto store = [outputReal, outputImag](std::size_t i, Octet v) {
        storeSplit(outputReal + i, outputImag + i, v);
    };
    if (m == 3) {
        joinOddColumns<3>(lanes, joinTwiddles, columnTwiddles, p, store);
    } else if (m == 5) {
        joinOddColumns<5>(lanes, joinTwiddles, columnTwiddles, p, store);
    }
}

void sweepOddColumnsBackwardAvx2(std::size_t m, const float* lanes, float* output, const float* twiddlesReal,
                                 const float* twiddlesImag, std::size_t p) {
    if (m == 3) {
        sweepOddColumnsBackward<3>(lanes, output, twiddlesReal, twiddlesImag, p);
    } else if (m == 5) {
        sweepOddColumnsBackward<5>(lanes, output, twiddlesReal, twiddlesImag, p);
    }
}

} // namespace zelvane::fft_detail

ZELVANE_AVX2_END
