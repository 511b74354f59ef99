#include "tests/support/shaped_signals.h"

#include "tests/support/random_signal.h"
#include "tests/support/signals.h"

#include <cmath>

namespace zelvane::test {

std::vector<float> decayingTone(std::size_t count, double hz, double sampleRate, double amplitude,
                                std::size_t holdSamples, double decayDbPerSecond) {
    std::vector<float> samples = sine(count, hz, sampleRate, amplitude);
    for (std::size_t t = holdSamples; t < count; ++t) {
        const double seconds = double(t - holdSamples) / sampleRate;
        samples[t] = float(double(samples[t]) * std::pow(10.0, -decayDbPerSecond * seconds / 20.0));
    }
    return samples;
}

std::vector<float> toneBurst(std::size_t count, double hz, double sampleRate, double amplitude,
                             std::size_t start, std::size_t length) {
    std::vector<float> samples = sine(count, hz, sampleRate, amplitude);
    for (std::size_t t = 0; t < count; ++t) {
        if (t < start || t - start >= length) samples[t] = 0.0f;
    }
    return samples;
}

std::vector<float> noise(std::size_t count, float level, std::uint32_t seed) {
    std::vector<float> samples = randomSamples(count, seed);
    for (float& sample : samples) sample *= level;
    return samples;
}

std::vector<float> mixed(std::vector<float> a, const std::vector<float>& b) {
    for (std::size_t t = 0; t < a.size() && t < b.size(); ++t) a[t] += b[t];
    return a;
}

std::vector<std::vector<float>> overNoiseFloor(const std::vector<float>& signal) {
    return {mixed(signal, noise(signal.size(), 1e-4f, 11)), mixed(signal, noise(signal.size(), 1e-4f, 12))};
}

} // namespace zelvane::test
