#pragma once

#include "bench/quality_peers/peers.h"

#include <map>

namespace zelvane::bench {

// A peer made comparable with Zelvane's aligned output: its delay at each
// shift is found once, from where the onsets of a percussion loop land
// (their energy envelopes cross-correlated), then taken off every output,
// which is cut to the input's length. The delays found are kept.
class AlignedPeer {
public:
    explicit AlignedPeer(RawShift raw) : raw_(std::move(raw)) {}

    quality::Channels operator()(const quality::Channels& input, int semitones);
    quality::PitchShift shift() {
        return [this](const quality::Channels& input, int semitones) { return (*this)(input, semitones); };
    }

    // The delay found at a shift, in samples; negative when the output runs
    // ahead of the input.
    long delay(int semitones);
    // CPU seconds spent in the peer, all calls together.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    quality::Channels timed(const quality::Channels& input, int semitones);

    RawShift raw_;
    std::map<int, long> delays_;
    double cpuSeconds_ = 0.0;
};

// Takes `delay` samples off the front of an output (or puts silence there
// for a negative one) and makes it `length` long.
void alignBy(std::vector<float>& output, long delay, std::size_t length);

// The delay, within 20 ms, that best lines an output up with its input by
// their waveforms (for a peer that changes no pitch, such as a denoiser).
long waveformDelay(const std::vector<float>& input, const std::vector<float>& output);

} // namespace zelvane::bench
