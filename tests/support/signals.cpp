#include "tests/support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/support/random_signal.h"

namespace zelvane::test {

std::vector<float> sine(std::size_t count, double hz, double sampleRate, double amplitude, double phase) {
    std::vector<float> samples(count);
    const double step = 2.0 * std::numbers::pi * hz / sampleRate;
    for (std::size_t t = 0; t < count; ++t)
        samples[t] = float(amplitude * std::sin(step * double(t) + phase));
    return samples;
}

std::vector<float> noisePlusTones(std::size_t count, double sampleRate, std::uint32_t seed,
                                  float noiseLevel) {
    std::vector<float> samples = randomSamples(count, seed);
    for (float& sample : samples) sample *= noiseLevel;
    for (const double hz : {110.0, 440.0, 1250.0, 5000.0}) {
        const std::vector<float> tone = sine(count, hz, sampleRate, 0.1);
        for (std::size_t t = 0; t < count; ++t) samples[t] += tone[t];
    }
    return samples;
}

double largestDifferenceFromDelayed(std::span<const float> output, std::span<const float> input,
                                    std::size_t lag, std::size_t from, double gain) {
    double largest = 0.0;
    for (std::size_t i = std::max(from, lag); i < output.size() && i - lag < input.size(); ++i) {
        largest = std::max(largest, std::fabs(double(output[i]) - gain * double(input[i - lag])));
    }
    return largest;
}

} // namespace zelvane::test
