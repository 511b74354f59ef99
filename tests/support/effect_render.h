#pragma once

#include "effects/audio_effect.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace zelvane::test {

// One vector of samples per channel.
using Channels = std::vector<std::vector<float>>;

// Sets the host's sample rate and an equal channel count on both sides and
// runs one configuration pass; true when it was accepted.
template <class Effect>
bool configureEffect(AudioEffect<Effect>& effect, double sampleRate, std::size_t channels) {
    effect.config.sampleRate = sampleRate;
    effect.config.inputChannels = channels;
    effect.config.outputChannels = channels;
    return effect.configure();
}

// Runs the inputs through the effect as a host would: consecutive blocks of
// blockSize samples (the last one shorter), one output per configured output
// channel. Successive calls continue the same stream.
template <class Effect>
Channels renderEffect(AudioEffect<Effect>& effect, const Channels& inputs,
                      std::size_t blockSize) {
    const std::size_t length = inputs.empty() ? 0 : inputs[0].size();
    Channels outputs(effect.config.outputChannels, std::vector<float>(length));
    std::vector<const float*> in(inputs.size());
    std::vector<float*> out(outputs.size());
    for (std::size_t start = 0; start < length; start += blockSize) {
        const std::size_t count = std::min(blockSize, length - start);
        for (std::size_t c = 0; c < in.size(); ++c) in[c] = inputs[c].data() + start;
        for (std::size_t c = 0; c < out.size(); ++c) out[c] = outputs[c].data() + start;
        effect.processBlock(in.data(), out.data(), count);
    }
    return outputs;
}

// The last count samples of a render, where the effect and the engine have
// settled and levels are measured.
inline std::span<const float> settledTail(const std::vector<float>& samples, std::size_t count) {
    return std::span<const float>(samples).last(std::min(count, samples.size()));
}

} // namespace zelvane::test
