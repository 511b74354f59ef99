#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zelvane::test {

// The level of a tone at one moment: the time of a stretch's centre and the
// tone's amplitude over the stretch in dB.
struct EnvelopePoint {
    double seconds;
    double db;
};

// A tone's level over time, read with measureTone from stretches of `window`
// samples every `hop` samples.
std::vector<EnvelopePoint> toneEnvelope(std::span<const float> samples, double hz, double sampleRate,
                                        std::size_t window, std::size_t hop);

// Point by point a - b, for envelopes read the same way.
std::vector<EnvelopePoint> envelopeDifference(const std::vector<EnvelopePoint>& a,
                                              const std::vector<EnvelopePoint>& b);

// Least-squares slope in dB per second, and mean level, of the points whose
// time lies in [fromSeconds, toSeconds].
double slopeDbPerSecond(const std::vector<EnvelopePoint>& points, double fromSeconds, double toSeconds);
double meanDb(const std::vector<EnvelopePoint>& points, double fromSeconds, double toSeconds);

} // namespace zelvane::test
