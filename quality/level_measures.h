#pragma once

#include <span>
#include <vector>

namespace zelvane::quality {

// What is left of `output` after taking `reference` away, against the
// reference, in dB, over the whole stretch.
double residualDb(std::span<const float> reference, std::span<const float> output);

// The mean log-spectral distance in dB between two aligned signals: frames
// of 2048 samples every 512, bins up to 8 kHz, frames within 50 dB of the
// loudest reference frame.
double logSpectralDistanceDb(std::span<const float> reference, std::span<const float> output);

// Segmental SNR of `signal` against the clean speech: the mean over 20 ms
// frames where the speech is active of the frame's SNR, held within −10 and
// 35 dB.
double segmentalSnrDb(std::span<const float> clean, std::span<const float> signal,
                      const std::vector<bool>& active);

// How much the speech lost in level: −20·log10 of the output's projection
// on the clean speech, over the active samples.
double speechLevelLossDb(std::span<const float> clean, std::span<const float> output,
                         const std::vector<bool>& active);

// The output's level where the speech is silent against the input's there.
double pauseLevelDb(std::span<const float> input, std::span<const float> output,
                    const std::vector<bool>& active);

} // namespace zelvane::quality
