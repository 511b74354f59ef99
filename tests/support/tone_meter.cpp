#include "tests/support/tone_meter.h"

#include <cmath>
#include <numbers>

namespace zelvane::test {

std::complex<double> measureTone(std::span<const float> samples, double hz, double sampleRate) {
    const double pi = std::numbers::pi;
    const double count = double(samples.size());
    std::complex<double> sum;
    double windowSum = 0.0;
    for (std::size_t t = 0; t < samples.size(); ++t) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * pi * (double(t) + 0.5) / count);
        sum += window * double(samples[t]) * std::polar(1.0, -2.0 * pi * hz * double(t) / sampleRate);
        windowSum += window;
    }
    return 2.0 * sum / windowSum;
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace zelvane::test
