#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zelvane::test {

// Double-precision DFT of any length, unscaled: X[k] = Σ x[j]·e^(sign·2πi·jk/n)
// with sign −1 forward and +1 inverse. Mixed-radix recursion on the smallest
// prime factor, so large composite sizes stay fast.
std::vector<std::complex<double>> referenceDft(std::span<const std::complex<double>> input, int sign);

// Widens single-precision values for the reference.
std::vector<std::complex<double>> toDouble(std::span<const std::complex<float>> values);
std::vector<std::complex<double>> toDouble(std::span<const float> real);

// sqrt(Σ|actual − expected|² / Σ|expected|²); 0 when both are empty.
double relativeRmsError(std::span<const std::complex<float>> actual,
                        std::span<const std::complex<double>> expected);
double relativeRmsError(std::span<const float> actual, std::span<const double> expected);

} // namespace zelvane::test
