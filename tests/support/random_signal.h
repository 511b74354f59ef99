#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::test {

// Reproducible white noise, uniform in [−1, 1].
std::vector<float> randomSamples(std::size_t count, std::uint32_t seed);
std::vector<std::complex<float>> randomComplex(std::size_t count, std::uint32_t seed);

} // namespace zelvane::test
