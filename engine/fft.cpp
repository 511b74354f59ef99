#include "engine/fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/fft_lane_join_avx2.h"
#include "engine/fft_odd_factor.h"
#include "engine/fft_odd_factor_avx2.h"
#include "engine/fft_real_packing.h"
#include "engine/fft_sse.h"
#include "engine/simd_path.h"

namespace zelvane {

using fft_detail::Complex;
using fft_detail::InterleavedView;
using fft_detail::PairView;
using fft_detail::QuadView;
using fft_detail::SplitView;

namespace {

// SimdFft reads and writes whole vectors.
bool isVectorAligned(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer) % 16 == 0; }

// e^(iθ) with θ computed in double precision and the sine and cosine taken
// in single precision, as every twiddle table here is built.
Complex unitFromAngle(double angle) {
    const auto a = static_cast<float>(angle);
    return {std::cos(a), std::sin(a)};
}

// The SSE view over the same arrays as a one-value view.
template <typename Float>
PairView<Float> widen(InterleavedView<Float> view) {
    return {view.data};
}
template <typename Float>
QuadView<Float> widen(SplitView<Float> view) {
    return {view.re, view.im};
}

template <bool kForward, typename View, typename TwiddleView>
void radix3(View data, TwiddleView twiddles, std::size_t p) {
    if (p % decltype(widen(data))::kWidth == 0) {
        fft_detail::radix3Columns<kForward>(widen(data), widen(twiddles), p);
    } else {
        fft_detail::radix3Columns<kForward>(data, twiddles, p);
    }
}

template <bool kForward, typename View, typename TwiddleView>
void radix5(View data, TwiddleView twiddles, std::size_t p) {
    if (p % decltype(widen(data))::kWidth == 0) {
        fft_detail::radix5Columns<kForward>(widen(data), widen(twiddles), p);
    } else {
        fft_detail::radix5Columns<kForward>(data, twiddles, p);
    }
}

// The m decimated sequences one after another: value m·i + j to j·P + i.
template <typename InView, typename OutView>
void decimate(InView input, OutView work, std::size_t p, std::size_t m) {
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < p; ++i) work.store(j * p + i, input.load(m * i + j));
    }
}

// For m = 3 one complex value is one double: three vectors hold two columns
// of the three sequences.
void decimate(InterleavedView<const float> input, InterleavedView<float> work, std::size_t p, std::size_t m) {
    if (m != 3 || p % 2 != 0) {
        decimate<InterleavedView<const float>, InterleavedView<float>>(input, work, p, m);
        return;
    }
    const auto* source = reinterpret_cast<const double*>(input.data);
    auto* first = reinterpret_cast<double*>(work.data);
    double* second = first + p;
    double* third = first + 2 * p;
    for (std::size_t i = 0; i < p; i += 2) {
        const __m128d v01 = _mm_loadu_pd(source + 3 * i);
        const __m128d v23 = _mm_loadu_pd(source + 3 * i + 2);
        const __m128d v45 = _mm_loadu_pd(source + 3 * i + 4);
        _mm_storeu_pd(first + i, _mm_shuffle_pd(v01, v23, 0b10));
        _mm_storeu_pd(second + i, _mm_shuffle_pd(v01, v45, 0b01));
        _mm_storeu_pd(third + i, _mm_shuffle_pd(v23, v45, 0b10));
    }
}

} // namespace

ComplexFft::ComplexFft() { rebuildPow2Stage(0); }

void ComplexFft::rebuildPow2Stage(std::size_t pow2Size) {
    // The old stage goes first, so that only one is held at a time.
    stageSize_ = 0;
    simd_.reset();
    radix4_ = Radix4Fft();
    simdWork_ = AlignedFloats();
    staging_ = AlignedFloats();

    AlignedFloats staging(2 * pow2Size);
    // Sizes below 16 are too small for four lanes of four; a size SimdFft
    // refuses (beyond 2^26) runs on the scalar transform instead.
    std::unique_ptr<SimdFft> simd;
    if (pow2Size >= SimdFft::kMinSize) simd = SimdFft::create(pow2Size);
    AlignedFloats simdWork;
    Radix4Fft radix4;
    if (simd) {
        simdWork = AlignedFloats(2 * pow2Size);
    } else {
        radix4.resize(pow2Size);
    }
    staging_ = std::move(staging);
    simd_ = std::move(simd);
    simdWork_ = std::move(simdWork);
    radix4_ = std::move(radix4);
    stageSize_ = pow2Size;
}

void ComplexFft::resize(std::size_t n) {
    // The step list is filled last: a resize that throws leaves no steps, and
    // running no steps touches nothing.
    roots_.clear();
    scratch_.clear();
    steps_.clear();
    joinsColumns_ = false;
    sweepsIntoColumns_ = false;
    decimatesIntoJoin_ = false;
    oddSize_ = n;
    pow2Size_ = 1;
    if (n == 0) return;
    avx2_ = simdPath() == SimdPath::avx2;
    while (oddSize_ % 2 == 0) {
        pow2Size_ *= 2;
        oddSize_ /= 2;
    }
    const std::size_t p = pow2Size_;
    const std::size_t m = oddSize_;
    work_ = AlignedFloats(2 * n);
    rebuildPow2Stage(p);

    const std::size_t count = (m - 1) * p;
    twiddles_.assign(2 * count, 0.0f);
    twiddlesReal_.assign(count, 0.0f);
    twiddlesImag_.assign(count, 0.0f);
    for (std::size_t j = 1; j < m; ++j) {
        for (std::size_t i = 0; i < p; ++i) {
            const double angle = static_cast<double>(i) * (-2.0 * std::numbers::pi) / static_cast<double>(p) *
                                 static_cast<double>(j) / static_cast<double>(m);
            const Complex w = unitFromAngle(angle);
            const std::size_t k = (j - 1) * p + i;
            twiddles_[2 * k] = w.re;
            twiddles_[2 * k + 1] = w.im;
            twiddlesReal_[k] = w.re;
            twiddlesImag_[k] = w.im;
        }
    }
    const bool joinsColumns = simd_ && simd_->joinsInPairs() && (m == 3 || m == 5);
    lanes_ = AlignedFloats(joinsColumns ? 2 * n : 0);
    columnTwiddles_.assign(joinsColumns ? 2 * count : 0, 0.0f);
    if (joinsColumns) {
        // Column i is output q = i mod P/4 of row r = i div P/4 of its join.
        const std::size_t quarter = p / 4;
        const std::size_t rows = 4 * (m - 1);
        for (std::size_t j = 1; j < m; ++j) {
            for (std::size_t i = 0; i < p; ++i) {
                const std::size_t row = (i / quarter) * (m - 1) + j - 1;
                const std::size_t index = fft_detail::joinTwiddleIndex(i % quarter, row, rows);
                const std::size_t k = (j - 1) * p + i;
                columnTwiddles_[index] = twiddles_[2 * k];
                columnTwiddles_[index + 8] = twiddles_[2 * k + 1];
            }
        }
    }
    StepKind oddStep = StepKind::generic;
    if (m == 3) {
        oddStep = StepKind::radix3;
    } else if (m == 5) {
        oddStep = StepKind::radix5;
    } else if (m > 1) {
        scratch_.assign(m, Complex{});
        roots_.resize(m);
        for (std::size_t t = 0; t < m; ++t) {
            roots_[t] =
                unitFromAngle(static_cast<double>(t) * (-2.0 * std::numbers::pi) / static_cast<double>(m));
        }
    }

    std::vector<Step> steps;
    if (m == 1) {
        steps.push_back({StepKind::plain, 0});
    } else {
        steps.push_back({StepKind::permutation, 0});
        for (std::size_t j = 0; j < m; ++j) steps.push_back({StepKind::subTransform, j * p});
        steps.push_back({oddStep, 0});
    }
    steps_ = std::move(steps);
    joinsColumns_ = joinsColumns;
    sweepsIntoColumns_ = joinsColumns && p >= 64;
    decimatesIntoJoin_ = sweepsIntoColumns_ && m == 3;
}

template <bool kForward, typename InView, typename OutView, typename TwiddleView, typename Pow2>
void ComplexFft::runStep(std::size_t step, InView input, OutView output, OutView work, TwiddleView twiddles,
                         Pow2 pow2) {
    if (step >= steps_.size()) return;
    const Step current = steps_[step];
    const std::size_t p = pow2Size_;
    const std::size_t m = oddSize_;
    switch (current.kind) {
    case StepKind::plain:
        pow2(input, output);
        break;
    case StepKind::permutation:
        if constexpr (!kForward) {
            if (decimatesIntoJoin_) {
                fft_detail::decimateCombineBackwardAvx2(input.data, work.data, simd_->joinTwiddles(), p);
                break;
            }
        }
        decimate(input, work, p, m);
        break;
    case StepKind::subTransform:
        if (kForward && joinsColumns_) {
            leaveLanes(work.shifted(current.offset), current.offset);
            break;
        }
        if constexpr (!kForward) {
            if (decimatesIntoJoin_) {
                simd_->backwardLanesFromJoined(work.shifted(current.offset).data,
                                               lanes_.data() + 2 * current.offset, simdWork_.data());
                break;
            }
            if (sweepsIntoColumns_) {
                simd_->backwardLanes(work.shifted(current.offset).data, lanes_.data() + 2 * current.offset,
                                     simdWork_.data());
                break;
            }
        }
        pow2(work.shifted(current.offset), output.shifted(current.offset));
        break;
    case StepKind::radix3:
        if (runFusedOddStep<kForward>(output)) break;
        if constexpr (std::is_same_v<OutView, InterleavedView<float>>) {
            if (avx2_ && p % 4 == 0) {
                fft_detail::radix3ColumnsAvx2(kForward, output.data, twiddles.data, p);
                break;
            }
        }
        radix3<kForward>(output, twiddles, p);
        break;
    case StepKind::radix5:
        if (runFusedOddStep<kForward>(output)) break;
        if constexpr (std::is_same_v<OutView, InterleavedView<float>>) {
            if (avx2_ && p % 4 == 0) {
                fft_detail::radix5ColumnsAvx2(kForward, output.data, twiddles.data, p);
                break;
            }
        }
        radix5<kForward>(output, twiddles, p);
        break;
    case StepKind::generic:
        fft_detail::genericColumns<kForward>(output, twiddles, p, m, roots_.data(), scratch_.data());
        break;
    }
}

template <bool kForward, typename OutView>
bool ComplexFft::runFusedOddStep(OutView output) {
    if (kForward && joinsColumns_) {
        joinColumns(output);
        return true;
    }
    if constexpr (!kForward) {
        if (sweepsIntoColumns_) {
            fft_detail::sweepOddColumnsBackwardAvx2(oddSize_, lanes_.data(), output.data,
                                                    twiddlesReal_.data(), twiddlesImag_.data(), pow2Size_);
            return true;
        }
    }
    return false;
}

void ComplexFft::leaveLanes(InterleavedView<float> input, std::size_t offset) {
    simd_->forwardLanes(input.data, lanes_.data() + 2 * offset, simdWork_.data());
}

void ComplexFft::leaveLanes(SplitView<float> input, std::size_t offset) {
    float* staging = staging_.data();
    for (std::size_t i = 0; i < stageSize_; ++i) {
        staging[2 * i] = input.re[i];
        staging[2 * i + 1] = input.im[i];
    }
    simd_->forwardLanes(staging, lanes_.data() + 2 * offset, simdWork_.data());
}

void ComplexFft::joinColumns(InterleavedView<float> output) {
    fft_detail::joinOddColumnsForwardAvx2(oddSize_, lanes_.data(), output.data, simd_->joinTwiddles(),
                                          columnTwiddles_.data(), pow2Size_);
}

void ComplexFft::joinColumns(SplitView<float> output) {
    fft_detail::joinOddColumnsForwardSplitAvx2(oddSize_, lanes_.data(), output.re, output.im,
                                               simd_->joinTwiddles(), columnTwiddles_.data(), pow2Size_);
}

void ComplexFft::fftStep(std::size_t step, const float* input, float* output) {
    runStep<true>(step, InterleavedView<const float>{input}, InterleavedView<float>{output},
                  InterleavedView<float>{work_.data()}, InterleavedView<const float>{twiddles_.data()},
                  [this](auto in, auto out) { pow2Forward(in.data, out.data); });
}

void ComplexFft::fftStepSplit(std::size_t step, const float* inputReal, const float* inputImag,
                              float* outputReal, float* outputImag) {
    const std::size_t n = size();
    runStep<true>(step, SplitView<const float>{inputReal, inputImag},
                  SplitView<float>{outputReal, outputImag}, SplitView<float>{work_.data(), work_.data() + n},
                  SplitView<const float>{twiddlesReal_.data(), twiddlesImag_.data()},
                  [this](auto in, auto out) { pow2ForwardSplit(in.re, in.im, out.re, out.im); });
}

void ComplexFft::ifftStep(std::size_t step, const float* input, float* output) {
    runStep<false>(step, InterleavedView<const float>{input}, InterleavedView<float>{output},
                   InterleavedView<float>{work_.data()}, InterleavedView<const float>{twiddles_.data()},
                   [this](auto in, auto out) { pow2Inverse(in.data, out.data); });
}

void ComplexFft::fft(const std::complex<float>* input, std::complex<float>* output) {
    const auto* in = reinterpret_cast<const float*>(input);
    auto* out = reinterpret_cast<float*>(output);
    for (std::size_t step = 0; step < steps(); ++step) fftStep(step, in, out);
}

void ComplexFft::fftSplit(const float* inputReal, const float* inputImag, float* outputReal,
                          float* outputImag) {
    for (std::size_t step = 0; step < steps(); ++step) {
        fftStepSplit(step, inputReal, inputImag, outputReal, outputImag);
    }
}

void ComplexFft::ifft(const std::complex<float>* input, std::complex<float>* output) {
    const auto* in = reinterpret_cast<const float*>(input);
    auto* out = reinterpret_cast<float*>(output);
    for (std::size_t step = 0; step < steps(); ++step) ifftStep(step, in, out);
}

void ComplexFft::pow2Transform(const float* input, float* output, FftDirection direction) {
    if (!simd_) {
        if (direction == FftDirection::forward) {
            radix4_.forward(input, output);
        } else {
            radix4_.inverse(input, output);
        }
        return;
    }
    const std::size_t floats = 2 * stageSize_ * sizeof(float);
    const float* source = input;
    if (!isVectorAligned(input)) {
        std::memcpy(staging_.data(), input, floats);
        source = staging_.data();
    }
    float* target = isVectorAligned(output) ? output : staging_.data();
    simd_->transform(source, target, simdWork_.data(), direction);
    if (target != output) std::memcpy(output, target, floats);
}

void ComplexFft::pow2Forward(const float* input, float* output) {
    pow2Transform(input, output, FftDirection::forward);
}

void ComplexFft::pow2Inverse(const float* input, float* output) {
    pow2Transform(input, output, FftDirection::backward);
}

void ComplexFft::pow2ForwardSplit(const float* inputReal, const float* inputImag, float* outputReal,
                                  float* outputImag) {
    if (!simd_) {
        radix4_.forwardSplit(inputReal, inputImag, outputReal, outputImag);
        return;
    }
    float* staging = staging_.data();
    for (std::size_t i = 0; i < stageSize_; ++i) {
        staging[2 * i] = inputReal[i];
        staging[2 * i + 1] = inputImag[i];
    }
    simd_->transform(staging, staging, simdWork_.data(), FftDirection::forward);
    for (std::size_t i = 0; i < stageSize_; ++i) {
        outputReal[i] = staging[2 * i];
        outputImag[i] = staging[2 * i + 1];
    }
}

void RealFft::resize(std::size_t n) {
    // Until every table is in place the plan is empty, so that a resize that
    // throws leaves transforms that touch nothing.
    size_ = 0;
    complex_.resize(0);
    if (n % 2 != 0) throw std::invalid_argument("RealFft size must be even");
    AlignedFloats spectrum(n);
    AlignedFloats staging(n);
    std::vector<float> twiddles(2 * (n / 4 + 1));
    for (std::size_t k = 0; k <= n / 4; ++k) {
        // −i·e^(−2πi·k/N)
        const Complex w =
            unitFromAngle((-2.0 * std::numbers::pi) / static_cast<double>(n) * static_cast<double>(k) -
                          std::numbers::pi / 2);
        twiddles[2 * k] = w.re;
        twiddles[2 * k + 1] = w.im;
    }
    complex_.resize(n / 2);
    spectrum_ = std::move(spectrum);
    staging_ = std::move(staging);
    twiddles_ = std::move(twiddles);
    size_ = n;
}

void RealFft::fft(std::size_t step, const float* input, std::complex<float>* output) {
    // Step 0 has nothing to do: the samples already read as interleaved
    // complex values.
    const std::size_t last = complex_.steps() + 1;
    if (step >= 1 && step < last) {
        complex_.fftStep(step - 1, input, spectrum_.data());
    } else if (step == last) {
        fft_detail::pack<true>(spectrum_.data(), reinterpret_cast<float*>(output), twiddles_.data(), half());
    }
}

void RealFft::fftSplit(std::size_t step, const float* input, float* outputReal, float* outputImag) {
    const std::size_t m = half();
    const std::size_t last = complex_.steps() + 1;
    if (complex_.joinsColumns()) {
        // The interleaved transform, as fft runs it, and split only by the
        // packing: no copies into and out of split arrays on the way.
        if (step >= 1 && step < last) {
            complex_.fftStep(step - 1, input, spectrum_.data());
        } else if (step == last) {
            fft_detail::packSplit(InterleavedView<const float>{spectrum_.data()},
                                  SplitView<float>{outputReal, outputImag}, twiddles_.data(), m);
        }
        return;
    }
    float* even = staging_.data();
    float* odd = staging_.data() + m;
    if (step == 0) {
        for (std::size_t j = 0; j < m; ++j) {
            even[j] = input[2 * j];
            odd[j] = input[2 * j + 1];
        }
    } else if (step < last) {
        complex_.fftStepSplit(step - 1, even, odd, spectrum_.data(), spectrum_.data() + m);
    } else if (step == last) {
        fft_detail::packSplit(SplitView<const float>{spectrum_.data(), spectrum_.data() + m},
                              SplitView<float>{outputReal, outputImag}, twiddles_.data(), m);
    }
}

void RealFft::ifft(std::size_t step, const std::complex<float>* input, float* output) {
    // The last step has nothing to do: the complex result is the samples.
    const std::size_t last = complex_.steps() + 1;
    if (step == 0) {
        fft_detail::pack<false>(reinterpret_cast<const float*>(input), spectrum_.data(), twiddles_.data(),
                                half());
    } else if (step < last) {
        complex_.ifftStep(step - 1, spectrum_.data(), output);
    }
}

void RealFft::fft(const float* input, std::complex<float>* output) {
    for (std::size_t step = 0; step < steps(); ++step) fft(step, input, output);
}

void RealFft::fftSplit(const float* input, float* outputReal, float* outputImag) {
    for (std::size_t step = 0; step < steps(); ++step) fftSplit(step, input, outputReal, outputImag);
}

void RealFft::ifft(const std::complex<float>* input, float* output) {
    for (std::size_t step = 0; step < steps(); ++step) ifft(step, input, output);
}

} // namespace zelvane
