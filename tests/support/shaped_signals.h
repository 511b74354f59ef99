#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::test {

// A sine at `amplitude` for holdSamples, then falling steadily by
// decayDbPerSecond; computed in double precision.
std::vector<float> decayingTone(std::size_t count, double hz, double sampleRate, double amplitude,
                                std::size_t holdSamples, double decayDbPerSecond);

// A sine at `amplitude` from sample `start` for `length` samples, silence
// elsewhere.
std::vector<float> toneBurst(std::size_t count, double hz, double sampleRate, double amplitude,
                             std::size_t start, std::size_t length);

// Reproducible white noise, uniform in [-level, level].
std::vector<float> noise(std::size_t count, float level, std::uint32_t seed);

// The sample-wise sum of two signals of equal length.
std::vector<float> mixed(std::vector<float> a, const std::vector<float>& b);

// Two channels of `signal` over independent noise 85 dB down, which keeps the
// engine awake and gives a noise floor something to follow.
std::vector<std::vector<float>> overNoiseFloor(const std::vector<float>& signal);

} // namespace zelvane::test
