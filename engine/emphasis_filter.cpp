#include "engine/emphasis_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zelvane {

namespace {

constexpr double kShelfHz = 1200.0;
// The shelf's corner as a fraction of the sample rate stays strictly inside
// (0, 1/2), where the design's tangent and sine are finite and non-zero.
constexpr double kMinShelfFraction = 1e-6;
constexpr double kMaxShelfFraction = 0.4999;
// dB to the square root of the amplitude gain.
constexpr double kDbToRootGain = 0.025;

} // namespace

EmphasisFilter EmphasisFilter::highShelf(float sampleRate, float gainDb) {
    constexpr double pi = std::numbers::pi;
    const double f = std::max(std::min(kShelfHz / double(sampleRate), kMaxShelfFraction), kMinShelfFraction);
    const double omega = 2.0 * pi * f;
    const double cosOmega = std::cos(omega);
    const double sinOmega = std::sin(omega);
    const double x = std::tan(pi * f / 2.0) * (1.0 + cosOmega) / sinOmega;
    const double a = std::pow(10.0, double(gainDb) * kDbToRootGain);
    const double t = sinOmega * (0.5 / x - 0.5 * x) * 2.0 * std::sqrt(a);
    const double a0 = (a + 1.0) - (a - 1.0) * cosOmega + t;

    EmphasisFilter filter;
    filter.b0 = float(a * ((a + 1.0) + (a - 1.0) * cosOmega + t) / a0);
    filter.b1 = float(-2.0 * a * ((a - 1.0) + (a + 1.0) * cosOmega) / a0);
    filter.b2 = float(a * ((a + 1.0) + (a - 1.0) * cosOmega - t) / a0);
    filter.a1 = float(2.0 * ((a - 1.0) - (a + 1.0) * cosOmega) / a0);
    filter.a2 = float(((a + 1.0) - (a - 1.0) * cosOmega - t) / a0);
    return filter;
}

float EmphasisFilter::inverseMagnitude(double theta) const {
    const std::complex<double> z1 = std::polar(1.0, -theta);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> response =
        (double(b0) + double(b1) * z1 + double(b2) * z2) / (1.0 + double(a1) * z1 + double(a2) * z2);
    return float(1.0 / std::abs(response));
}

void EmphasisFilter::scaleFeedForward(float factor) {
    b0 *= factor;
    b1 *= factor;
    b2 *= factor;
}

void EmphasisFilter::clearState() { x1 = x2 = y1 = y2 = 0.0f; }

namespace {

// A filter's coefficients and state held in locals while it runs, so that
// two filters can run in one loop and their recursions overlap.
struct RunningFilter {
    float a1, a2, b0, b1, b2, x1, x2, y1, y2;

    explicit RunningFilter(const EmphasisFilter& filter)
        : a1(filter.a1), a2(filter.a2), b0(filter.b0), b1(filter.b1), b2(filter.b2), x1(filter.x1),
          x2(filter.x2), y1(filter.y1), y2(filter.y2) {}

    float step(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void storeState(EmphasisFilter& filter) const {
        filter.x1 = x1;
        filter.x2 = x2;
        filter.y1 = y1;
        filter.y2 = y2;
        if (!(std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2)))
            filter.clearState();
    }
};

} // namespace

void EmphasisFilter::run(const float* input, float* output, std::size_t count) {
    RunningFilter filter(*this);
    for (std::size_t i = 0; i < count; ++i) output[i] = filter.step(input[i]);
    filter.storeState(*this);
}

void EmphasisFilter::runPair(EmphasisFilter& first, const float* firstInput, float* firstOutput,
                             EmphasisFilter& second, const float* secondInput, float* secondOutput,
                             std::size_t count) {
    RunningFilter a(first);
    RunningFilter b(second);
    for (std::size_t i = 0; i < count; ++i) {
        const float y = a.step(firstInput[i]);
        const float z = b.step(secondInput[i]);
        firstOutput[i] = y;
        secondOutput[i] = z;
    }
    a.storeState(first);
    b.storeState(second);
}

} // namespace zelvane
