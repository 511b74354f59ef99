#pragma once

#include <span>
#include <vector>

namespace zelvane::quality {

// The pitch of a voice every 10 ms (frames of 40 ms), 0 where unvoiced: the
// period from the cumulative mean normalised difference (YIN), refined
// between samples by a parabola.
std::vector<double> pitchTrack(std::span<const float> samples, double lowestHz, double highestHz);

// The mean |error| in cents of the output's pitch against the input's times
// `ratio`, over the frames voiced in both.
double meanPitchErrorCents(std::span<const float> input, std::span<const float> output, double ratio);

} // namespace zelvane::quality
