#include "tests/support/tone_envelope.h"

#include "tests/support/tone_meter.h"

#include <cmath>

namespace zelvane::test {

std::vector<EnvelopePoint> toneEnvelope(std::span<const float> samples, double hz, double sampleRate,
                                        std::size_t window, std::size_t hop) {
    std::vector<EnvelopePoint> points;
    for (std::size_t start = 0; start + window <= samples.size(); start += hop) {
        const double amplitude = std::abs(measureTone(samples.subspan(start, window), hz, sampleRate));
        points.push_back({(double(start) + 0.5 * double(window)) / sampleRate, decibels(amplitude)});
    }
    return points;
}

std::vector<EnvelopePoint> envelopeDifference(const std::vector<EnvelopePoint>& a,
                                              const std::vector<EnvelopePoint>& b) {
    std::vector<EnvelopePoint> difference;
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
        difference.push_back({a[k].seconds, a[k].db - b[k].db});
    }
    return difference;
}

double slopeDbPerSecond(const std::vector<EnvelopePoint>& points, double fromSeconds, double toSeconds) {
    double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    for (const EnvelopePoint& p : points) {
        if (p.seconds < fromSeconds || p.seconds > toSeconds) continue;
        n += 1.0;
        sumT += p.seconds;
        sumL += p.db;
        sumTT += p.seconds * p.seconds;
        sumTL += p.seconds * p.db;
    }
    return (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
}

double meanDb(const std::vector<EnvelopePoint>& points, double fromSeconds, double toSeconds) {
    double n = 0.0, sum = 0.0;
    for (const EnvelopePoint& p : points) {
        if (p.seconds < fromSeconds || p.seconds > toSeconds) continue;
        n += 1.0;
        sum += p.db;
    }
    return sum / n;
}

} // namespace zelvane::test
