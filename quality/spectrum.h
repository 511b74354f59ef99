#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zelvane::quality {

// The power of each bin, 0 to n/2, of a Hann-windowed stretch of even
// length n; bin k lies at k·sampleRate/n.
std::vector<double> hannPowerSpectrum(std::span<const float> samples);

} // namespace zelvane::quality
