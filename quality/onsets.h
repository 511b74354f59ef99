#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zelvane::quality {

// Sound ahead of each onset in an output aligned with its input: the energy
// of the 20 ms ending 5 ms before each onset against that of the 20 ms from
// it, in dB; the worst (loudest) onset.
double worstPreEchoDb(std::span<const float> output, const std::vector<std::size_t>& onsets);

// Where each onset is heard: the first sample from 10 ms before the
// expected sample where the level reaches half the onset's peak, less the
// expected sample. The same measure of the input gives its
// own offsets, which an aligned output should repeat.
std::vector<long> onsetOffsets(std::span<const float> samples, const std::vector<std::size_t>& onsets);

// The lag in [−reach, reach] samples at which `output` correlates best with
// `input`: 0 when an output is aligned to the sample.
long bestLag(std::span<const float> input, std::span<const float> output, long reach);

} // namespace zelvane::quality
