#include "engine/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/forced_simd_path.h"
#include "tests/support/random_signal.h"
#include "tests/support/reference_dft.h"
#include "tests/support/stft_fft_sizes.h"

namespace zelvane {
namespace {

using test::randomComplex;
using test::randomSamples;
using test::referenceDft;
using test::relativeRmsError;
using test::toDouble;

// Single-precision rounding through the passes, the odd-factor step and the
// real post-processing stays near 1e-7 relative; 1e-5 catches any wrong
// twiddle or index without flaking.
constexpr double kTolerance = 1e-5;

// Every frame length the engine can ask for: 192 kHz and 100 ms.
constexpr std::size_t kMaxWindow = 19200;

// The real sizes the short-time transform plans from 128 up, then the small
// and odd-factor sizes that exercise the scalar paths (shrinking the same
// plan on the way).
std::vector<std::size_t> realSizes() {
    std::vector<std::size_t> sizes;
    for (const std::size_t n : test::plannedRealFftSizes(kMaxWindow)) {
        if (n >= 128) sizes.push_back(n);
    }
    for (const std::size_t n : {2u, 4u, 6u, 10u, 14u, 16u, 24u, 30u, 80u, 96u, 112u, 224u, 768u}) {
        sizes.push_back(n);
    }
    return sizes;
}

std::vector<std::size_t> complexSizes() {
    std::vector<std::size_t> sizes;
    for (const std::size_t n : test::plannedRealFftSizes(kMaxWindow)) {
        if (n >= 128) sizes.push_back(n / 2);
    }
    for (const std::size_t n :
         {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 15u, 16u, 20u, 40u, 48u, 56u, 64u, 112u, 240u}) {
        sizes.push_back(n);
    }
    return sizes;
}

struct Split {
    explicit Split(std::size_t n) : re(n), im(n) {}
    explicit Split(const std::vector<std::complex<float>>& v) : re(v.size()), im(v.size()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            re[i] = v[i].real();
            im[i] = v[i].imag();
        }
    }
    std::vector<std::complex<float>> joined() const {
        std::vector<std::complex<float>> v(re.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = {re[i], im[i]};
        return v;
    }
    std::vector<float> re;
    std::vector<float> im;
};

std::vector<std::complex<double>> scaled(const std::vector<std::complex<float>>& x, double by) {
    std::vector<std::complex<double>> result = toDouble(x);
    for (auto& value : result) value *= by;
    return result;
}

TEST(ComplexFft, MatchesReferenceDftAtEveryPlannedAndEdgeSize) {
    ComplexFft fft;
    for (const std::size_t n : complexSizes()) {
        SCOPED_TRACE(n);
        fft.resize(n);
        ASSERT_EQ(fft.size(), n);
        const auto x = randomComplex(n, static_cast<std::uint32_t>(n));
        const auto forwardExpected = referenceDft(toDouble(x), -1);

        std::vector<std::complex<float>> y(n);
        fft.fft(x.data(), y.data());
        EXPECT_LT(relativeRmsError(y, forwardExpected), kTolerance);

        const Split input(x);
        Split output(n);
        fft.fftSplit(input.re.data(), input.im.data(), output.re.data(), output.im.data());
        EXPECT_LT(relativeRmsError(output.joined(), forwardExpected), kTolerance);

        std::vector<std::complex<float>> z(n);
        fft.ifft(x.data(), z.data());
        EXPECT_LT(relativeRmsError(z, referenceDft(toDouble(x), +1)), kTolerance);

        fft.ifft(y.data(), z.data());
        EXPECT_LT(relativeRmsError(z, scaled(x, double(n))), kTolerance);
    }
}

// The AVX2 path does per value what the SSE2 path does, so the two agree in
// every bit, forward (interleaved and split) and backward.
TEST(ComplexFft, BothVectorPathsGiveTheSameBits) {
    for (const std::size_t n : complexSizes()) {
        SCOPED_TRACE(n);
        const auto x = randomComplex(n, static_cast<std::uint32_t>(n));
        const Split input(x);
        std::vector<std::complex<float>> forward[2], backward[2], forwardSplit[2];
        for (std::size_t path = 0; path < 2; ++path) {
            const test::ForcedSimdPath forced(test::kBothPaths[path]);
            ComplexFft fft;
            fft.resize(n);
            forward[path].resize(n);
            backward[path].resize(n);
            fft.fft(x.data(), forward[path].data());
            fft.ifft(x.data(), backward[path].data());
            Split output(n);
            fft.fftSplit(input.re.data(), input.im.data(), output.re.data(), output.im.data());
            forwardSplit[path] = output.joined();
        }
        const std::size_t bytes = n * sizeof(std::complex<float>);
        EXPECT_EQ(std::memcmp(forward[0].data(), forward[1].data(), bytes), 0);
        EXPECT_EQ(std::memcmp(backward[0].data(), backward[1].data(), bytes), 0);
        EXPECT_EQ(std::memcmp(forwardSplit[0].data(), forwardSplit[1].data(), bytes), 0);
    }
}

TEST(ComplexFft, StepCountFollowsTheOddFactor) {
    struct Case {
        std::size_t n;
        std::size_t steps;
    };
    // One plain step for powers of two; else permutation, m sub-transforms
    // and the odd DFT with its twiddles.
    for (const Case c :
         {Case{64, 1}, Case{1, 1}, Case{48, 5}, Case{40, 7}, Case{7, 9}, Case{384, 5}, Case{0, 0}}) {
        ComplexFft fft;
        fft.resize(c.n);
        EXPECT_EQ(fft.steps(), c.steps) << c.n;
    }
}

// Packs the reference spectrum of a real signal as RealFft does: DC and
// Nyquist in entry 0, bins 1 .. N/2 − 1 after it.
std::vector<std::complex<double>> packedReference(const std::vector<float>& x) {
    const auto full = referenceDft(toDouble(x), -1);
    const std::size_t m = x.size() / 2;
    std::vector<std::complex<double>> packed(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(m));
    packed[0] = {full[0].real(), full[m].real()};
    return packed;
}

// The real signal of a packed spectrum, by the reference inverse of its
// Hermitian-symmetric full spectrum.
std::vector<double> unpackedInverse(const std::vector<std::complex<float>>& packed) {
    const std::size_t m = packed.size();
    std::vector<std::complex<double>> full(2 * m);
    full[0] = packed[0].real();
    full[m] = packed[0].imag();
    for (std::size_t k = 1; k < m; ++k) {
        full[k] = packed[k];
        full[2 * m - k] = std::conj(std::complex<double>(packed[k]));
    }
    std::vector<double> samples;
    for (const auto& value : referenceDft(full, +1)) samples.push_back(value.real());
    return samples;
}

TEST(RealFft, MatchesReferenceDftAtEveryPlannedAndEdgeSize) {
    RealFft fft;
    for (const std::size_t n : realSizes()) {
        SCOPED_TRACE(n);
        fft.resize(n);
        ASSERT_EQ(fft.size(), n);
        const std::size_t m = n / 2;
        const auto x = randomSamples(n, static_cast<std::uint32_t>(n));
        const auto expected = packedReference(x);

        std::vector<std::complex<float>> spectrum(m);
        fft.fft(x.data(), spectrum.data());
        EXPECT_LT(relativeRmsError(spectrum, expected), kTolerance);

        Split split(m);
        fft.fftSplit(x.data(), split.re.data(), split.im.data());
        EXPECT_LT(relativeRmsError(split.joined(), expected), kTolerance);

        const auto randomSpectrum = randomComplex(m, static_cast<std::uint32_t>(n + 1));
        std::vector<float> samples(n);
        fft.ifft(randomSpectrum.data(), samples.data());
        EXPECT_LT(relativeRmsError(samples, unpackedInverse(randomSpectrum)), kTolerance);

        fft.ifft(spectrum.data(), samples.data());
        std::vector<double> expectedSamples(x.begin(), x.end());
        for (double& sample : expectedSamples) sample *= double(n);
        EXPECT_LT(relativeRmsError(samples, expectedSamples), kTolerance);
    }
}

// Both paths give the same bits for the packed spectrum, interleaved and
// split, and for the samples of the inverse.
TEST(RealFft, BothVectorPathsGiveTheSameBits) {
    for (const std::size_t n : realSizes()) {
        SCOPED_TRACE(n);
        const std::size_t m = n / 2;
        const auto x = randomSamples(n, static_cast<std::uint32_t>(n));
        const auto spectrum = randomComplex(m, static_cast<std::uint32_t>(n + 1));
        std::vector<std::complex<float>> forward[2];
        std::vector<float> backward[2];
        Split forwardSplit[2] = {Split(m), Split(m)};
        for (std::size_t path = 0; path < 2; ++path) {
            const test::ForcedSimdPath forced(test::kBothPaths[path]);
            RealFft fft;
            fft.resize(n);
            forward[path].resize(m);
            backward[path].resize(n);
            fft.fft(x.data(), forward[path].data());
            fft.fftSplit(x.data(), forwardSplit[path].re.data(), forwardSplit[path].im.data());
            fft.ifft(spectrum.data(), backward[path].data());
        }
        EXPECT_EQ(std::memcmp(forward[0].data(), forward[1].data(), m * sizeof(forward[0][0])), 0);
        EXPECT_EQ(std::memcmp(forwardSplit[0].re.data(), forwardSplit[1].re.data(), m * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(forwardSplit[0].im.data(), forwardSplit[1].im.data(), m * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(backward[0].data(), backward[1].data(), n * sizeof(float)), 0);
    }
}

TEST(RealFft, ConstantAndAlternatingInputsFillDcAndNyquist) {
    constexpr std::size_t n = 768;
    RealFft fft;
    fft.resize(n);
    EXPECT_EQ(fft.steps(), 7u); // 384 = 128·3: five complex steps

    // Rounding of a sum of 768 ones through the twiddled passes: far below 1e-3.
    constexpr float kNearZero = 1e-3f;
    std::vector<float> x(n, 1.0f);
    std::vector<std::complex<float>> spectrum(n / 2);
    fft.fft(x.data(), spectrum.data());
    EXPECT_NEAR(spectrum[0].real(), 768.0f, kNearZero);
    EXPECT_NEAR(spectrum[0].imag(), 0.0f, kNearZero);
    for (std::size_t k = 1; k < n / 2; ++k) EXPECT_LT(std::abs(spectrum[k]), kNearZero) << k;

    for (std::size_t i = 0; i < n; ++i) x[i] = i % 2 == 0 ? 1.0f : -1.0f;
    fft.fft(x.data(), spectrum.data());
    EXPECT_NEAR(spectrum[0].real(), 0.0f, kNearZero);
    EXPECT_NEAR(spectrum[0].imag(), 768.0f, kNearZero);
    for (std::size_t k = 1; k < n / 2; ++k) EXPECT_LT(std::abs(spectrum[k]), kNearZero) << k;
}

// Buffers off the 16-byte grid go through the staging copies and must give
// exactly what aligned buffers give.
TEST(RealFft, UnalignedBuffersGiveTheAlignedResult) {
    for (const std::size_t n : {768u, 1024u}) {
        SCOPED_TRACE(n);
        RealFft fft;
        fft.resize(n);
        const std::size_t m = n / 2;
        const auto x = randomSamples(n, 3);
        std::vector<float> input(n + 1);
        std::copy(x.begin(), x.end(), input.begin() + 1);
        std::vector<std::complex<float>> aligned(m), shifted(m + 1);
        fft.fft(x.data(), aligned.data());
        fft.fft(input.data() + 1, shifted.data() + 1);
        EXPECT_EQ(std::memcmp(aligned.data(), shifted.data() + 1, m * sizeof(aligned[0])), 0);

        std::vector<float> back(n), backShifted(n + 1);
        fft.ifft(aligned.data(), back.data());
        fft.ifft(shifted.data() + 1, backShifted.data() + 1);
        EXPECT_EQ(std::memcmp(back.data(), backShifted.data() + 1, n * sizeof(float)), 0);
    }
}

// An empty plan, and the plan left by a refused size, run their steps
// without touching the caller's buffers.
TEST(RealFft, EmptyOrRefusedPlanTouchesNothing) {
    RealFft fft;
    fft.resize(0);
    const std::complex<float> spectrumBefore{5.0f, 6.0f};
    std::complex<float> spectrum = spectrumBefore;
    float sample = 7.0f;
    fft.fft(&sample, &spectrum);
    fft.ifft(&spectrum, &sample);
    EXPECT_EQ(spectrum, spectrumBefore);
    EXPECT_EQ(sample, 7.0f);

    fft.resize(768);
    EXPECT_THROW(fft.resize(7), std::invalid_argument);
    EXPECT_EQ(fft.size(), 0u);
    fft.fft(&sample, &spectrum);
    fft.ifft(&spectrum, &sample);
    EXPECT_EQ(spectrum, spectrumBefore);
    EXPECT_EQ(sample, 7.0f);
}

} // namespace
} // namespace zelvane
