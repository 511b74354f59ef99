#include "bench/quality_peers/alignment.h"

#include "quality/material.h"
#include "quality/onsets.h"

#include <algorithm>
#include <ctime>

namespace zelvane::bench {

namespace {

// Envelope resolution: an eighth of a millisecond's samples.
constexpr std::size_t kEnvelopeStep = 6;
// Delays searched: 200 ms either way. A peer that drops its pre-roll puts
// its output ahead of the input's timeline.
constexpr long kLongestDelay = 9600;

// The energy in steps of kEnvelopeStep samples.
std::vector<double> envelope(const std::vector<float>& samples) {
    std::vector<double> energy(samples.size() / kEnvelopeStep);
    for (std::size_t i = 0; i < energy.size(); ++i) {
        for (std::size_t t = i * kEnvelopeStep; t < (i + 1) * kEnvelopeStep; ++t)
            energy[i] += double(samples[t]) * double(samples[t]);
    }
    return energy;
}

long envelopeDelay(const std::vector<float>& input, const std::vector<float>& output) {
    const std::vector<double> in = envelope(input);
    const std::vector<double> out = envelope(output);
    long best = 0;
    double bestSum = -1.0;
    const long reach = kLongestDelay / long(kEnvelopeStep);
    for (long lag = -reach; lag <= reach; ++lag) {
        double sum = 0.0;
        for (long i = std::max(0L, -lag); i < long(in.size()) && i + lag < long(out.size()); ++i) {
            sum += in[std::size_t(i)] * out[std::size_t(i + lag)];
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best * long(kEnvelopeStep);
}

} // namespace

quality::Channels AlignedPeer::timed(const quality::Channels& input, int semitones) {
    const std::clock_t start = std::clock();
    quality::Channels output = raw_(input, semitones);
    cpuSeconds_ += double(std::clock() - start) / CLOCKS_PER_SEC;
    return output;
}

long AlignedPeer::delay(int semitones) {
    if (const auto found = delays_.find(semitones); found != delays_.end()) return found->second;
    const quality::Percussion loop = quality::percussionLoop(4.0, 0.5, 7);
    const long found = envelopeDelay(loop.samples, timed({loop.samples}, semitones)[0]);
    delays_[semitones] = found;
    return found;
}

quality::Channels AlignedPeer::operator()(const quality::Channels& input, int semitones) {
    quality::Channels output = timed(input, semitones);
    for (std::size_t c = 0; c < output.size(); ++c) alignBy(output[c], delay(semitones), input[c].size());
    return output;
}

void alignBy(std::vector<float>& output, long delay, std::size_t length) {
    if (delay >= 0) {
        output.erase(output.begin(),
                     output.begin() + std::min<std::ptrdiff_t>(delay, std::ptrdiff_t(output.size())));
    } else {
        output.insert(output.begin(), std::size_t(-delay), 0.0f);
    }
    output.resize(length, 0.0f);
}

long waveformDelay(const std::vector<float>& input, const std::vector<float>& output) {
    return quality::bestLag(input, output, long(quality::kSampleRate / 50));
}

} // namespace zelvane::bench
