#include "tests/support/reference_dft.h"

#include <cmath>
#include <numbers>

namespace zelvane::test {

namespace {

std::size_t smallestPrimeFactor(std::size_t n) {
    for (std::size_t p = 2; p * p <= n; ++p) {
        if (n % p == 0) return p;
    }
    return n;
}

// Decimation in time: the n values x[0], x[stride], ... into out[0 .. n − 1].
// roots[t] = e^(sign·2πi·t/N) for the top-level N; this level's root of unity
// is roots[rootStride].
void transform(const std::complex<double>* x, std::size_t stride, std::size_t n, std::complex<double>* out,
               const std::vector<std::complex<double>>& roots, std::size_t rootStride) {
    if (n == 1) {
        out[0] = x[0];
        return;
    }
    const std::size_t p = smallestPrimeFactor(n);
    const std::size_t q = n / p;
    std::vector<std::complex<double>> parts(n);
    if (p == n) {
        for (std::size_t j = 0; j < n; ++j) parts[j] = x[j * stride];
    } else {
        for (std::size_t r = 0; r < p; ++r) {
            transform(x + r * stride, stride * p, q, parts.data() + r * q, roots, rootStride * p);
        }
    }
    // With p == n the parts are the samples themselves and q == 1.
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t r = 0; r < p; ++r) {
            sum += parts[r * q + k % q] * roots[(r * k) % n * rootStride];
        }
        out[k] = sum;
    }
}

} // namespace

std::vector<std::complex<double>> referenceDft(std::span<const std::complex<double>> input, int sign) {
    const std::size_t n = input.size();
    std::vector<std::complex<double>> output(n);
    if (n == 0) return output;
    std::vector<std::complex<double>> roots(n);
    for (std::size_t t = 0; t < n; ++t) {
        const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(t) / static_cast<double>(n);
        roots[t] = {std::cos(angle), std::sin(angle)};
    }
    transform(input.data(), 1, n, output.data(), roots, 1);
    return output;
}

std::vector<std::complex<double>> toDouble(std::span<const std::complex<float>> values) {
    return {values.begin(), values.end()};
}

std::vector<std::complex<double>> toDouble(std::span<const float> real) { return {real.begin(), real.end()}; }

double relativeRmsError(std::span<const std::complex<float>> actual,
                        std::span<const std::complex<double>> expected) {
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        error += std::norm(std::complex<double>(actual[i]) - expected[i]);
        energy += std::norm(expected[i]);
    }
    return energy > 0.0 ? std::sqrt(error / energy) : std::sqrt(error);
}

double relativeRmsError(std::span<const float> actual, std::span<const double> expected) {
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double difference = double(actual[i]) - expected[i];
        error += difference * difference;
        energy += expected[i] * expected[i];
    }
    return energy > 0.0 ? std::sqrt(error / energy) : std::sqrt(error);
}

} // namespace zelvane::test
