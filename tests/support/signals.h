#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvane::test {

// amplitude·sin(2π·hz·t/sampleRate + phase) for t = 0 .. count − 1, computed
// in double precision.
std::vector<float> sine(std::size_t count, double hz, double sampleRate, double amplitude = 0.5,
                        double phase = 0.0);

// Reproducible test programme: white noise at noiseLevel plus a few steady
// tones at 0.1 amplitude each (110, 440, 1250 and 5000 Hz).
std::vector<float> noisePlusTones(std::size_t count, double sampleRate, std::uint32_t seed,
                                  float noiseLevel = 0.05f);

// The largest |output[i] − gain·input[i − lag]| over i from `from` (at least
// `lag`) to the output's end: how far an output is from its input delayed by
// `lag` samples.
double largestDifferenceFromDelayed(std::span<const float> output, std::span<const float> input,
                                    std::size_t lag, std::size_t from, double gain = 1.0);

// Root mean square, summed in double precision; 0 for no samples.
inline double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float s : samples) sum += double(s) * double(s);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

} // namespace zelvane::test
