#pragma once

#include <span>

namespace zelvane::test {

// The frequency in [lowHz, highHz], searched in steps of stepHz, at which
// measureTone reads the largest amplitude, and that amplitude.
struct StrongestTone {
    double hz;
    double amplitude;
};
StrongestTone strongestTone(std::span<const float> samples, double sampleRate, double lowHz, double highHz,
                            double stepHz);

// The amplitude measureTone reads at hz.
double toneAmplitude(std::span<const float> samples, double hz, double sampleRate);

} // namespace zelvane::test
