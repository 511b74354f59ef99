#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/aligned_memory.h"
#include "engine/fft_complex.h"
#include "engine/fft_radix4.h"
#include "engine/fft_simd.h"

namespace zelvane {

// Complex FFT of any size n = P·m (P a power of two, m odd), unscaled, in
// natural order, run as a list of steps: the power-of-two part on SimdFft
// (P ≥ 16) or Radix4Fft, the odd part by decimation and an m-point DFT that
// applies the decimation twiddles as it reads. Owns every buffer and table,
// all allocated by resize; running a step allocates nothing. One thread at a
// time; input and output are distinct arrays of size() values (interleaved:
// 2 * size() floats).
class ComplexFft {
public:
    ComplexFft();

    // 0 empties the step list and keeps the power-of-two stage. Takes the
    // vector path in effect (simd_path.h).
    void resize(std::size_t n);
    std::size_t size() const { return pow2Size_ * oddSize_; }
    std::size_t steps() const { return steps_.size(); }
    // The forward transform joins its sub-transforms' lanes inside the odd
    // step (AVX2, m = 3 or 5, P ≥ 32); the interleaved form then needs no
    // copies on the way, the split form two.
    bool joinsColumns() const { return joinsColumns_; }

    // One step; callers run 0 .. steps() − 1 in order on the same arguments.
    // A step number past the list does nothing.
    void fftStep(std::size_t step, const float* input, float* output);
    void fftStepSplit(std::size_t step, const float* inputReal, const float* inputImag, float* outputReal,
                      float* outputImag);
    void ifftStep(std::size_t step, const float* input, float* output);

    // Every step in order.
    void fft(const std::complex<float>* input, std::complex<float>* output);
    void fftSplit(const float* inputReal, const float* inputImag, float* outputReal, float* outputImag);
    void ifft(const std::complex<float>* input, std::complex<float>* output);

    // The power-of-two stage alone, on P values.
    void pow2Forward(const float* input, float* output);
    void pow2ForwardSplit(const float* inputReal, const float* inputImag, float* outputReal,
                          float* outputImag);
    void pow2Inverse(const float* input, float* output);

private:
    enum class StepKind { plain, permutation, subTransform, radix3, radix5, generic };
    struct Step {
        StepKind kind;
        std::size_t offset;
    };

    void rebuildPow2Stage(std::size_t pow2Size);
    void pow2Transform(const float* input, float* output, FftDirection direction);
    // The forward sub-transform at offset up to its lanes, and the odd step
    // that joins them, when joinsColumns_.
    void leaveLanes(fft_detail::InterleavedView<float> input, std::size_t offset);
    void leaveLanes(fft_detail::SplitView<float> input, std::size_t offset);
    void joinColumns(fft_detail::InterleavedView<float> output);
    void joinColumns(fft_detail::SplitView<float> output);
    // The odd step fused with its neighbours, if it is; false if not.
    template <bool kForward, typename OutView>
    bool runFusedOddStep(OutView output);
    template <bool kForward, typename InView, typename OutView, typename TwiddleView, typename Pow2>
    void runStep(std::size_t step, InView input, OutView output, OutView work, TwiddleView twiddles,
                 Pow2 pow2);

    // Power-of-two stage.
    std::size_t stageSize_ = 0;
    std::unique_ptr<SimdFft> simd_; // null when the stage runs on radix4_
    Radix4Fft radix4_;
    AlignedFloats simdWork_; // stageSize_ values, with simd_ only
    AlignedFloats staging_;  // stageSize_ values

    std::size_t pow2Size_ = 1; // P of the last resize
    std::size_t oddSize_ = 0;  // m of the last resize
    bool avx2_ = false;        // the path in effect at the last resize
    // AVX2 with m = 3 or 5 and P ≥ 32: the forward transform leaves each
    // sub-transform's lanes unjoined in lanes_, and the odd step joins them
    // as it reads, with columnTwiddles_ pair-ordered (fft_lane_join_avx2.h).
    bool joinsColumns_ = false;
    // joinsColumns_ with P ≥ 64: the backward transform leaves the lanes
    // before their last sweep, and the odd step runs that sweep as it reads.
    bool sweepsIntoColumns_ = false;
    // sweepsIntoColumns_ with m = 3: the backward permutation step also runs
    // the first step of every sub-transform, their joins' inverse.
    bool decimatesIntoJoin_ = false;
    AlignedFloats lanes_;               // n values, when joinsColumns_
    std::vector<float> columnTwiddles_; // 2·(m − 1)·P values, when joinsColumns_
    AlignedFloats work_;                // n values: interleaved, or a real then an imaginary half
    std::vector<float> twiddles_;       // (m − 1)·P values, interleaved
    std::vector<float> twiddlesReal_;   // the same, split
    std::vector<float> twiddlesImag_;
    std::vector<fft_detail::Complex> roots_;   // m values, generic odd DFT only
    std::vector<fft_detail::Complex> scratch_; // m values, generic odd DFT only
    std::vector<Step> steps_;
};

// Real FFT of an even size N through a complex FFT of N/2 points and a
// twiddle post-processing (forward) or pre-processing (inverse) step.
// Spectrum layout: N/2 complex values, DC in [0].real, Nyquist in [0].imag,
// bins 1 .. N/2 − 1 after it. Unscaled: ifft after fft multiplies by N. Owns
// every buffer and table, all allocated by resize; the transforms allocate
// nothing. One thread at a time.
class RealFft {
public:
    // n even; rebuilds every table. An odd n throws std::invalid_argument,
    // as does a failed allocation (std::bad_alloc), leaving an empty plan.
    void resize(std::size_t n);
    std::size_t size() const { return size_; }
    std::size_t steps() const { return complex_.steps() + 2; }

    // One step at a time; callers run 0 .. steps() − 1 in order on the same
    // arguments. A step number past the end does nothing.
    void fft(std::size_t step, const float* input, std::complex<float>* output);
    void fftSplit(std::size_t step, const float* input, float* outputReal, float* outputImag);
    void ifft(std::size_t step, const std::complex<float>* input, float* output);

    // Every step in order.
    void fft(const float* input, std::complex<float>* output);
    void fftSplit(const float* input, float* outputReal, float* outputImag);
    void ifft(const std::complex<float>* input, float* output);

private:
    std::size_t half() const { return size_ / 2; }

    ComplexFft complex_;
    std::size_t size_ = 0;
    AlignedFloats spectrum_;      // N/2 complex values, interleaved or split
    AlignedFloats staging_;       // N/2 complex values: the de-interleaved split input
    std::vector<float> twiddles_; // N/4 + 1 interleaved values of −i·e^(−2πi·k/N)
};

} // namespace zelvane
