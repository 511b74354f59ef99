#include "engine/fft_simd.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

#include "engine/fft_lane_join_avx2.h"
#include "engine/fft_simd_avx2.h"
#include "engine/fft_sse.h"
#include "engine/simd_path.h"

namespace zelvane {

namespace {

using fft_detail::minusTimesI;
using fft_detail::plusTimesI;
using fft_detail::Quad;
using fft_detail::rotate;
using fft_detail::rotateBack;

// Vector element e of an array: either the internal form (eight floats, the
// four real parts then the four imaginary parts) or four interleaved complex
// values in natural order.
template <bool kInterleaved>
inline Quad load(const float* base, std::size_t e) {
    const __m128 lo = _mm_load_ps(base + 8 * e);
    const __m128 hi = _mm_load_ps(base + 8 * e + 4);
    if constexpr (kInterleaved) {
        return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
                _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
    } else {
        return {lo, hi};
    }
}

template <bool kInterleaved>
inline void store(float* base, std::size_t e, Quad v) {
    if constexpr (kInterleaved) {
        _mm_store_ps(base + 8 * e, _mm_unpacklo_ps(v.re, v.im));
        _mm_store_ps(base + 8 * e + 4, _mm_unpackhi_ps(v.re, v.im));
    } else {
        _mm_store_ps(base + 8 * e, v.re);
        _mm_store_ps(base + 8 * e + 4, v.im);
    }
}

// Four-point DFT, e^(−2πi·jm/4) forward and e^(+2πi·jm/4) backward.
template <bool kForward>
inline void dft4(Quad a0, Quad a1, Quad a2, Quad a3, Quad& b0, Quad& b1, Quad& b2, Quad& b3) {
    const Quad sum02 = a0 + a2;
    const Quad diff02 = a0 - a2;
    const Quad sum13 = a1 + a3;
    const Quad diff13 = a1 - a3;
    b0 = sum02 + sum13;
    b2 = sum02 - sum13;
    if constexpr (kForward) {
        b1 = minusTimesI(diff02, diff13);
        b3 = plusTimesI(diff02, diff13);
    } else {
        b1 = plusTimesI(diff02, diff13);
        b3 = minusTimesI(diff02, diff13);
    }
}

// A pass twiddle (c, s) from the table of e^(+iθ) pairs, in every lane.
inline void broadcastTwiddle(const float* pair, __m128& c, __m128& s) {
    c = _mm_set1_ps(pair[0]);
    s = _mm_set1_ps(pair[1]);
}

// Turns by the table's e^(+iθ) going backward and by its conjugate forward.
template <bool kForward>
inline Quad turn(Quad a, __m128 c, __m128 s) {
    return kForward ? rotateBack(a, c, s) : rotate(a, c, s);
}

// The lane passes are self-sorting: input element i + stride·(j + f·k) feeds
// output element i + stride·(k + doneLength·m), which is then turned by row m of the
// pass's twiddles at position i (row 0 of the table is m = 1).
// `doneLength` is the length of the transforms the passes before have
// finished, `stride` the distance between one butterfly's inputs.
//
// A radix-2 pass only ever runs first and is always followed by a radix-4
// pass; the two run as one sweep, each radix-4 butterfly taking the four
// radix-2 results it needs straight from registers. `stride` is the radix-2
// pass's (N/8) and `twiddles` its row, the radix-4 rows following it.
template <bool kForward, bool kInInterleaved, bool kOutInterleaved>
void radix2Then4Pass(const float* in, float* out, std::size_t stride, const float* twiddles) {
    const std::size_t quarterStride = stride / 4;
    const float* twiddles4 = twiddles + 2 * stride;
    for (std::size_t i = 0; i < quarterStride; ++i) {
        // Radix-2 outputs i + quarterStride·j (k = 0) and i + quarterStride·j + stride (k = 1), which
        // are the radix-4 inputs j of its butterflies k = 0 and k = 1.
        Quad sums[4];
        Quad differences[4];
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t position = i + quarterStride * j;
            const Quad a0 = load<kInInterleaved>(in, position);
            const Quad a1 = load<kInInterleaved>(in, position + stride);
            sums[j] = a0 + a1;
            differences[j] = a0 - a1;
            if (position != 0) {
                __m128 c, s;
                broadcastTwiddle(twiddles + 2 * position, c, s);
                differences[j] = turn<kForward>(differences[j], c, s);
            }
        }
        __m128 c1, s1, c2, s2, c3, s3;
        broadcastTwiddle(twiddles4 + 2 * i, c1, s1);
        broadcastTwiddle(twiddles4 + 2 * (quarterStride + i), c2, s2);
        broadcastTwiddle(twiddles4 + 2 * (2 * quarterStride + i), c3, s3);
        const std::size_t digitStride = 2 * quarterStride;
        for (std::size_t k = 0; k < 2; ++k) {
            const Quad* a = k == 0 ? sums : differences;
            Quad b0, b1, b2, b3;
            dft4<kForward>(a[0], a[1], a[2], a[3], b0, b1, b2, b3);
            const std::size_t target = i + quarterStride * k;
            store<kOutInterleaved>(out, target, b0);
            if (i == 0) {
                store<kOutInterleaved>(out, target + digitStride, b1);
                store<kOutInterleaved>(out, target + 2 * digitStride, b2);
                store<kOutInterleaved>(out, target + 3 * digitStride, b3);
            } else {
                store<kOutInterleaved>(out, target + digitStride, turn<kForward>(b1, c1, s1));
                store<kOutInterleaved>(out, target + 2 * digitStride, turn<kForward>(b2, c2, s2));
                store<kOutInterleaved>(out, target + 3 * digitStride, turn<kForward>(b3, c3, s3));
            }
        }
    }
}

template <bool kForward, bool kInInterleaved, bool kOutInterleaved>
void radix4Pass(const float* in, float* out, std::size_t doneLength, std::size_t stride,
                const float* twiddles) {
    const std::size_t digitStride = stride * doneLength;
    for (std::size_t k = 0; k < doneLength; ++k) {
        const std::size_t source = stride * 4 * k;
        Quad b0, b1, b2, b3;
        dft4<kForward>(load<kInInterleaved>(in, source), load<kInInterleaved>(in, source + stride),
                       load<kInInterleaved>(in, source + 2 * stride),
                       load<kInInterleaved>(in, source + 3 * stride), b0, b1, b2, b3);
        const std::size_t target = stride * k;
        store<kOutInterleaved>(out, target, b0);
        store<kOutInterleaved>(out, target + digitStride, b1);
        store<kOutInterleaved>(out, target + 2 * digitStride, b2);
        store<kOutInterleaved>(out, target + 3 * digitStride, b3);
    }
    for (std::size_t i = 1; i < stride; ++i) {
        __m128 c1, s1, c2, s2, c3, s3;
        broadcastTwiddle(twiddles + 2 * i, c1, s1);
        broadcastTwiddle(twiddles + 2 * (stride + i), c2, s2);
        broadcastTwiddle(twiddles + 2 * (2 * stride + i), c3, s3);
        for (std::size_t k = 0; k < doneLength; ++k) {
            const std::size_t source = i + stride * 4 * k;
            Quad b0, b1, b2, b3;
            dft4<kForward>(load<kInInterleaved>(in, source), load<kInInterleaved>(in, source + stride),
                           load<kInInterleaved>(in, source + 2 * stride),
                           load<kInInterleaved>(in, source + 3 * stride), b0, b1, b2, b3);
            const std::size_t target = i + stride * k;
            store<kOutInterleaved>(out, target, b0);
            store<kOutInterleaved>(out, target + digitStride, turn<kForward>(b1, c1, s1));
            store<kOutInterleaved>(out, target + 2 * digitStride, turn<kForward>(b2, c2, s2));
            store<kOutInterleaved>(out, target + 3 * digitStride, turn<kForward>(b3, c3, s3));
        }
    }
}

// The single pass of an eight-element transform (32 points): two four-point
// DFTs of the even and odd elements joined by the eighth roots of unity, which
// need only √½.
template <bool kForward, bool kInInterleaved, bool kOutInterleaved>
void radix8Pass(const float* in, float* out) {
    const __m128 half = _mm_set1_ps(std::numbers::sqrt2_v<float> / 2);
    Quad e0, e1, e2, e3, o0, o1, o2, o3;
    dft4<kForward>(load<kInInterleaved>(in, 0), load<kInInterleaved>(in, 2), load<kInInterleaved>(in, 4),
                   load<kInInterleaved>(in, 6), e0, e1, e2, e3);
    dft4<kForward>(load<kInInterleaved>(in, 1), load<kInInterleaved>(in, 3), load<kInInterleaved>(in, 5),
                   load<kInInterleaved>(in, 7), o0, o1, o2, o3);
    // w^m·o_m with w = e^(∓iπ/4): w = √½(1 ∓ i), w² = ∓i, w³ = √½(−1 ∓ i).
    Quad t1, t2, t3;
    if constexpr (kForward) {
        t1 = {_mm_mul_ps(half, _mm_add_ps(o1.re, o1.im)), _mm_mul_ps(half, _mm_sub_ps(o1.im, o1.re))};
        t2 = {o2.im, _mm_sub_ps(_mm_setzero_ps(), o2.re)};
        t3 = {_mm_mul_ps(half, _mm_sub_ps(o3.im, o3.re)),
              _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(half, _mm_add_ps(o3.re, o3.im)))};
    } else {
        t1 = {_mm_mul_ps(half, _mm_sub_ps(o1.re, o1.im)), _mm_mul_ps(half, _mm_add_ps(o1.im, o1.re))};
        t2 = {_mm_sub_ps(_mm_setzero_ps(), o2.im), o2.re};
        t3 = {_mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(half, _mm_add_ps(o3.re, o3.im))),
              _mm_mul_ps(half, _mm_sub_ps(o3.re, o3.im))};
    }
    store<kOutInterleaved>(out, 0, e0 + o0);
    store<kOutInterleaved>(out, 1, e1 + t1);
    store<kOutInterleaved>(out, 2, e2 + t2);
    store<kOutInterleaved>(out, 3, e3 + t3);
    store<kOutInterleaved>(out, 4, e0 - o0);
    store<kOutInterleaved>(out, 5, e1 - t1);
    store<kOutInterleaved>(out, 6, e2 - t2);
    store<kOutInterleaved>(out, 7, e3 - t3);
}

template <bool kForward, bool kInInterleaved, bool kOutInterleaved>
void runPass(bool avx2, std::int32_t radix, const float* in, float* out, std::size_t doneLength,
             std::size_t stride, const float* twiddles) {
    if (avx2 && radix != 8) {
        fft_detail::passAvx2({radix, kForward, kInInterleaved, kOutInterleaved}, in, out, doneLength, stride,
                             twiddles);
        return;
    }
    switch (radix) {
    case 2:
        radix2Then4Pass<kForward, kInInterleaved, kOutInterleaved>(in, out, stride, twiddles);
        break;
    case 4:
        radix4Pass<kForward, kInInterleaved, kOutInterleaved>(in, out, doneLength, stride, twiddles);
        break;
    default:
        radix8Pass<kForward, kInInterleaved, kOutInterleaved>(in, out);
        break;
    }
}

// Forward join of the four lane spectra, per group of four consecutive q:
// transpose so that each vector holds one lane's four q, turn lane j by
// e^(−2πi·jq/N) and take the four-point DFT across the lanes; result r of the
// group is X[q + r·N/4], written straight to its natural position.
void combineForward(const float* lanes, float* output, const float* twiddles, std::size_t ncvec) {
    const std::size_t quarter = ncvec / 4; // vector elements per N/4 outputs
    for (std::size_t g = 0; g < quarter; ++g) {
        Quad t0 = load<false>(lanes, 4 * g);
        Quad t1 = load<false>(lanes, 4 * g + 1);
        Quad t2 = load<false>(lanes, 4 * g + 2);
        Quad t3 = load<false>(lanes, 4 * g + 3);
        _MM_TRANSPOSE4_PS(t0.re, t1.re, t2.re, t3.re);
        _MM_TRANSPOSE4_PS(t0.im, t1.im, t2.im, t3.im);
        const float* tw = twiddles + 24 * g;
        t1 = rotate(t1, _mm_load_ps(tw), _mm_load_ps(tw + 4));
        t2 = rotate(t2, _mm_load_ps(tw + 8), _mm_load_ps(tw + 12));
        t3 = rotate(t3, _mm_load_ps(tw + 16), _mm_load_ps(tw + 20));
        Quad z0, z1, z2, z3;
        dft4<true>(t0, t1, t2, t3, z0, z1, z2, z3);
        store<true>(output, g, z0);
        store<true>(output, g + quarter, z1);
        store<true>(output, g + 2 * quarter, z2);
        store<true>(output, g + 3 * quarter, z3);
    }
}

// The inverse of combineForward with the backward signs: four-point DFT with
// +i, conjugate turns, transposition back into lanes.
void combineBackward(const float* input, float* lanes, const float* twiddles, std::size_t ncvec) {
    const std::size_t quarter = ncvec / 4;
    for (std::size_t g = 0; g < quarter; ++g) {
        Quad t0, t1, t2, t3;
        dft4<false>(load<true>(input, g), load<true>(input, g + quarter), load<true>(input, g + 2 * quarter),
                    load<true>(input, g + 3 * quarter), t0, t1, t2, t3);
        const float* tw = twiddles + 24 * g;
        t1 = rotateBack(t1, _mm_load_ps(tw), _mm_load_ps(tw + 4));
        t2 = rotateBack(t2, _mm_load_ps(tw + 8), _mm_load_ps(tw + 12));
        t3 = rotateBack(t3, _mm_load_ps(tw + 16), _mm_load_ps(tw + 20));
        _MM_TRANSPOSE4_PS(t0.re, t1.re, t2.re, t3.re);
        _MM_TRANSPOSE4_PS(t0.im, t1.im, t2.im, t3.im);
        store<false>(lanes, 4 * g, t0);
        store<false>(lanes, 4 * g + 1, t1);
        store<false>(lanes, 4 * g + 2, t2);
        store<false>(lanes, 4 * g + 3, t3);
    }
}

} // namespace

std::unique_ptr<SimdFft> SimdFft::create(std::size_t n) {
    if (n < kMinSize || n > kMaxSize || (n & (n - 1)) != 0) return nullptr;
    std::unique_ptr<SimdFft> setup(new (std::nothrow) SimdFft);
    if (!setup) return nullptr;
    const auto quarter = static_cast<std::int32_t>(n / 4);
    setup->n_ = static_cast<std::int32_t>(n);
    setup->avx2_ = simdPath() == SimdPath::avx2;
    setup->ncvec_ = quarter;
    setup->pairJoin_ = setup->avx2_ && quarter % 8 == 0;

    // Radix 8 only for a quarter of exactly 8, radix 4 otherwise; a leftover
    // factor 2 runs first.
    std::int32_t* list = setup->factors_.data();
    list[0] = quarter;
    std::int32_t count = 0;
    std::int32_t remainder = quarter;
    if (remainder == 8) {
        list[2 + count++] = 8;
        remainder = 1;
    }
    while (remainder % 4 == 0) {
        list[2 + count++] = 4;
        remainder /= 4;
    }
    if (remainder == 2) {
        for (std::int32_t i = count; i > 0; --i) list[2 + i] = list[1 + i];
        list[2] = 2;
        ++count;
    }
    list[1] = count;

    // Two vectors of four floats per vector element: a quarter and a half of
    // the block hold the combination twiddles, the rest the pass twiddles.
    try {
        setup->block_ = AlignedFloats(8 * static_cast<std::size_t>(quarter));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    float* combination = setup->block_.data();
    float* pass = combination + 6 * static_cast<std::size_t>(quarter);
    setup->combinationTwiddles_ = combination;
    setup->passTwiddles_ = pass;

    const float minusTwoPi = static_cast<float>(-2.0 * std::numbers::pi);
    const auto size = static_cast<float>(n);
    for (std::int32_t k = 0; k < quarter; ++k) {
        for (std::int32_t j = 1; j <= 3; ++j) {
            const float angle = static_cast<float>(j) * minusTwoPi * static_cast<float>(k) / size;
            const auto q = static_cast<std::size_t>(k);
            const auto row = static_cast<std::size_t>(j - 1);
            const std::size_t index =
                setup->pairJoin_ ? fft_detail::joinTwiddleIndex(q, row, 3) : q % 4 + 8 * (3 * (q / 4) + row);
            const std::size_t sineOffset = setup->pairJoin_ ? 8 : 4;
            combination[index] = std::cos(angle);
            combination[index + sineOffset] = std::sin(angle);
        }
    }

    const float angleStep = static_cast<float>(2.0 * std::numbers::pi) / static_cast<float>(quarter);
    std::int32_t doneLength = 1;
    std::size_t position = 0;
    for (std::int32_t p = 0; p < count; ++p) {
        const std::int32_t radix = list[2 + p];
        const std::int32_t stride = quarter / (doneLength * radix);
        for (std::int32_t j = 1; j < radix; ++j) {
            const float rowAngleStep = static_cast<float>(j * doneLength) * angleStep;
            pass[position++] = 1.0f;
            pass[position++] = 0.0f;
            for (std::int32_t t = 1; t < stride; ++t) {
                const float angle = static_cast<float>(t) * rowAngleStep;
                pass[position++] = std::cos(angle);
                pass[position++] = std::sin(angle);
            }
        }
        doneLength *= radix;
    }
    return setup;
}

void SimdFft::transform(const float* input, float* output, float* work, FftDirection direction) const {
    if (direction == FftDirection::forward) {
        run<true>(input, output, work);
    } else {
        run<false>(input, output, work);
    }
}

void SimdFft::forwardLanes(const float* input, float* lanes, float* work) const {
    runSweeps<true>(input, lanes, work, sweepCount());
}

void SimdFft::backwardLanes(const float* input, float* lanes, float* work) const {
    const std::int32_t sweeps = sweepCount() - 1;
    float* joined = sweeps % 2 == 0 ? lanes : work;
    fft_detail::combineBackwardAvx2(input, joined, combinationTwiddles_, static_cast<std::size_t>(ncvec_));
    runSweeps<false>(joined, lanes, work, sweeps);
}

void SimdFft::backwardLanesFromJoined(const float* joined, float* lanes, float* work) const {
    runSweeps<false>(joined, lanes, work, sweepCount() - 1);
}

std::int32_t SimdFft::sweepCount() const {
    // A leading radix-2 pass shares its sweep with the radix-4 pass after it.
    return factors_[2] == 2 ? factors_[1] - 1 : factors_[1];
}

// The sweeps ping-pong between output and work so that the join reads from
// work (forward) or the last sweep writes output (backward). Only an in-place
// call with an even sweep count cannot be arranged so; it ends with a copy.
template <bool kForward>
void SimdFft::run(const float* input, float* output, float* work) const {
    const auto quarter = static_cast<std::size_t>(ncvec_);
    const std::int32_t sweeps = sweepCount();
    const bool extraCopy = input == output && sweeps % 2 == 0;
    // The last sweep writes `onto`, the one before it `other`.
    float* onto = extraCopy ? output : work;
    float* other = extraCopy ? work : output;
    if constexpr (!kForward) std::swap(onto, other);

    const float* source = input;
    if constexpr (!kForward) {
        float* lanes = sweeps % 2 == 0 ? onto : other;
        if (pairJoin_) {
            fft_detail::combineBackwardAvx2(input, lanes, combinationTwiddles_, quarter);
        } else {
            combineBackward(input, lanes, combinationTwiddles_, quarter);
        }
        source = lanes;
    }
    runSweeps<kForward>(source, onto, other, sweeps);
    if constexpr (kForward) {
        float* joined = extraCopy ? work : output;
        if (pairJoin_) {
            fft_detail::combineForwardAvx2(onto, joined, combinationTwiddles_, quarter);
        } else {
            combineForward(onto, joined, combinationTwiddles_, quarter);
        }
        if (extraCopy) std::memcpy(output, work, 2 * static_cast<std::size_t>(n_) * sizeof(float));
    } else if (extraCopy) {
        std::memcpy(output, work, 2 * static_cast<std::size_t>(n_) * sizeof(float));
    }
}

// The first `count` sweeps; sweep s (1-based) writes `last` when count − s
// is even, else `other`. The forward transform reads interleaved input, the
// backward one writes interleaved output; in between the vector elements
// stay in the internal form.
template <bool kForward>
void SimdFft::runSweeps(const float* source, float* last, float* other, std::int32_t count) const {
    const auto quarter = static_cast<std::size_t>(ncvec_);
    const std::int32_t sweeps = sweepCount();
    std::size_t doneLength = 1;
    const float* twiddles = passTwiddles_;
    std::size_t factor = 0;
    for (std::int32_t s = 1; s <= count; ++s) {
        const std::int32_t radix = factors_[2 + factor];
        const std::size_t stride = quarter / (doneLength * static_cast<std::size_t>(radix));
        float* destination = (count - s) % 2 == 0 ? last : other;
        if (kForward && s == 1) {
            runPass<kForward, true, false>(avx2_, radix, source, destination, doneLength, stride, twiddles);
        } else if (!kForward && s == sweeps) {
            runPass<kForward, false, true>(avx2_, radix, source, destination, doneLength, stride, twiddles);
        } else {
            runPass<kForward, false, false>(avx2_, radix, source, destination, doneLength, stride, twiddles);
        }
        if (radix == 2) {
            // The radix-2 row, then the three rows of the radix-4 pass.
            twiddles += 2 * stride + 2 * 3 * (stride / 4);
            doneLength *= 8;
            factor += 2;
        } else {
            twiddles += 2 * static_cast<std::size_t>(radix - 1) * stride;
            doneLength *= static_cast<std::size_t>(radix);
            factor += 1;
        }
        source = destination;
    }
}

} // namespace zelvane
