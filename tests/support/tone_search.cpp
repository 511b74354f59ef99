#include "tests/support/tone_search.h"

#include "tests/support/tone_meter.h"

#include <complex>

namespace zelvane::test {

StrongestTone strongestTone(std::span<const float> samples, double sampleRate, double lowHz, double highHz,
                            double stepHz) {
    StrongestTone best{lowHz, 0.0};
    for (double hz = lowHz; hz <= highHz; hz += stepHz) {
        const double amplitude = toneAmplitude(samples, hz, sampleRate);
        if (amplitude > best.amplitude) best = {hz, amplitude};
    }
    return best;
}

double toneAmplitude(std::span<const float> samples, double hz, double sampleRate) {
    return std::abs(measureTone(samples, hz, sampleRate));
}

} // namespace zelvane::test
