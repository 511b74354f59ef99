#pragma once

#include "quality/scenarios.h"

#include <cstdint>
#include <string>

namespace zelvane::bench {

// A peer pitch shifter run offline: its output from the first sample on,
// longer than the input by its delay and tail, not yet aligned.
using RawShift = std::function<quality::Channels(const quality::Channels& input, int semitones)>;

// Rubber Band's R3 engine in real-time mode, and SoundTouch, each in blocks
// of 512 samples followed by a second of silence to flush them.
quality::Channels rubberBandR3(const quality::Channels& input, int semitones);
quality::Channels soundTouch(const quality::Channels& input, int semitones);

// The latency in samples each reports at a shift.
long rubberBandLatency(int semitones);
long soundTouchLatency(int semitones);

// Speex's noise suppressor alone, one state per channel, 10 ms frames of
// 16-bit samples (its input format); as long as the input, not aligned.
std::vector<float> speexDenoise(const std::vector<float>& noisy);

} // namespace zelvane::bench
