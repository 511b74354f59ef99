#include "engine/fft_radix4.h"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <vector>

#include "tests/support/random_signal.h"
#include "tests/support/reference_dft.h"

namespace zelvane {
namespace {

using test::randomComplex;
using test::referenceDft;
using test::relativeRmsError;
using test::toDouble;

// Single-precision rounding over log2(n) passes stays near 1e-7 relative;
// 1e-5 leaves room without hiding a wrong twiddle or index.
constexpr double kTolerance = 1e-5;

const float* floats(const std::vector<std::complex<float>>& v) {
    return reinterpret_cast<const float*>(v.data());
}
float* floats(std::vector<std::complex<float>>& v) { return reinterpret_cast<float*>(v.data()); }

TEST(Radix4Fft, MatchesReferenceDftAtEveryPowerOfTwo) {
    Radix4Fft fft;
    for (std::size_t n = 1; n <= 16384; n *= 2) {
        SCOPED_TRACE(n);
        fft.resize(n);
        const auto x = randomComplex(n, static_cast<std::uint32_t>(n));
        const auto forwardExpected = referenceDft(toDouble(x), -1);
        const auto inverseExpected = referenceDft(toDouble(x), +1);

        std::vector<std::complex<float>> y(n);
        fft.forward(floats(x), floats(y));
        EXPECT_LT(relativeRmsError(y, forwardExpected), kTolerance);

        std::vector<float> re(n), im(n), outRe(n), outIm(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = x[i].real();
            im[i] = x[i].imag();
        }
        fft.forwardSplit(re.data(), im.data(), outRe.data(), outIm.data());
        std::vector<std::complex<float>> split(n);
        for (std::size_t i = 0; i < n; ++i) split[i] = {outRe[i], outIm[i]};
        EXPECT_LT(relativeRmsError(split, forwardExpected), kTolerance);

        std::vector<std::complex<float>> z(n);
        fft.inverse(floats(x), floats(z));
        EXPECT_LT(relativeRmsError(z, inverseExpected), kTolerance);

        fft.inverse(floats(y), floats(z));
        std::vector<std::complex<double>> scaled(n);
        for (std::size_t i = 0; i < n; ++i) scaled[i] = std::complex<double>(x[i]) * double(n);
        EXPECT_LT(relativeRmsError(z, scaled), kTolerance);
    }
}

TEST(Radix4Fft, OneAndTwoPointsAreExactCopyAndSumDifference) {
    Radix4Fft fft;
    fft.resize(1);
    std::vector<std::complex<float>> in{{0.3f, -0.7f}}, out(1);
    fft.forward(floats(in), floats(out));
    EXPECT_EQ(out[0], in[0]);

    fft.resize(2);
    in = {{0.25f, 1.5f}, {-2.0f, 0.125f}};
    out.assign(2, {});
    fft.inverse(floats(in), floats(out));
    EXPECT_EQ(out[0], in[0] + in[1]);
    EXPECT_EQ(out[1], in[0] - in[1]);
}

TEST(Radix4Fft, RefusesSizesThatAreNotPowersOfTwo) {
    Radix4Fft fft;
    EXPECT_THROW(fft.resize(12), std::invalid_argument);
    EXPECT_NO_THROW(fft.resize(0));
}

} // namespace
} // namespace zelvane
