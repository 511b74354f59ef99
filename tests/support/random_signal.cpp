#include "tests/support/random_signal.h"

#include <random>

namespace zelvane::test {

std::vector<float> randomSamples(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = uniform(generator);
    return samples;
}

std::vector<std::complex<float>> randomComplex(std::size_t count, std::uint32_t seed) {
    const std::vector<float> parts = randomSamples(2 * count, seed);
    std::vector<std::complex<float>> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = {parts[2 * i], parts[2 * i + 1]};
    return values;
}

} // namespace zelvane::test
