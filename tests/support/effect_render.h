#pragma once

#include "effects/audio_effect.h"
#include "tests/support/engine_render.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvane::test {

// One vector of samples per channel.
using Channels = std::vector<std::vector<float>>;

// The host rate and block the effect tests render at.
inline constexpr double kSampleRate = 48000.0;
inline constexpr std::size_t kHostBlock = 256;

// Samples in s seconds at kSampleRate.
inline std::size_t seconds(double s) { return std::size_t(s * kSampleRate); }

// The seed the tests give an effect that walks at random (Chorus (Spectral)
// seeds each processor from the platform's random device), so that a test's
// figures are the same on every run, and on every system to the rounding of
// its maths library.
inline constexpr std::uint32_t kWalkSeed = 1;

// Sets the host's sample rate and an equal channel count on both sides and
// runs one configuration pass; true when it was accepted. An accepted effect
// that walks at random starts its walks from kWalkSeed.
template <class Effect>
bool configureEffect(AudioEffect<Effect>& effect, double sampleRate, std::size_t channels) {
    effect.config.sampleRate = sampleRate;
    effect.config.inputChannels = channels;
    effect.config.outputChannels = channels;
    if (!effect.configure()) return false;
    if constexpr (requires { effect.effect.processor->random; }) {
        effect.effect.processor->random.seed(kWalkSeed);
        effect.reset();
    }
    return true;
}

// Runs the inputs through the effect as a host would: consecutive blocks of
// blockSize samples (the last one shorter), one output per configured output
// channel. Successive calls continue the same stream.
template <class Effect>
Channels renderEffect(AudioEffect<Effect>& effect, const Channels& inputs, std::size_t blockSize) {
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

// The same with the host's buffers shared: each output channel holds its
// input when a block is handed over, as a host that processes in place does.
template <class Effect>
Channels renderEffectInPlace(AudioEffect<Effect>& effect, const Channels& inputs, std::size_t blockSize) {
    Channels buffers = inputs;
    const std::size_t length = inputs.empty() ? 0 : inputs[0].size();
    std::vector<float*> channels(buffers.size());
    for (std::size_t start = 0; start < length; start += blockSize) {
        const std::size_t count = std::min(blockSize, length - start);
        for (std::size_t c = 0; c < channels.size(); ++c) channels[c] = buffers[c].data() + start;
        effect.processBlock(channels.data(), channels.data(), count);
    }
    return buffers;
}

// The last count samples of a render, where the effect and the engine have
// settled and levels are measured.
inline std::span<const float> settledTail(const std::vector<float>& samples, std::size_t count) {
    return std::span<const float>(samples).last(std::min(count, samples.size()));
}

// The bare engine with the configuration the effect derived, adding every
// input band back unchanged: what an effect that changes nothing would give.
// Reset like the engine of an accepted configuration.
template <class Effect>
Channels enginePassThrough(const AudioEffect<Effect>& fx, const Channels& input, std::size_t blockSize) {
    const std::size_t channels = input.size();
    EnginePtr engine =
        makeEngine(channels, channels, float(fx.config.sampleRate), fx.effect.engineConfig.appliedConfig);
    brindlecove_zelvane_engine_float_reset(engine.get());
    PassThrough passThrough;
    usePassThrough(engine.get(), channels, passThrough);
    return render(engine.get(), input, channels, blockSize);
}

// An effect's output beside the bare engine's.
struct Rendered {
    Channels output;
    Channels reference;
};

// One effect instance: set its fields on `fx`, then configure it for the
// input's channels at kSampleRate and render in host blocks, alone or beside
// the bare engine.
template <class Effect>
struct EffectFixture : ::testing::Test {
    AudioEffect<Effect> fx;

    void configure(std::size_t channels) { ASSERT_TRUE(configureEffect(fx, kSampleRate, channels)); }
    Channels render(const Channels& input) {
        configure(input.size());
        return renderEffect(fx, input, kHostBlock);
    }
    Channels reference(const Channels& input) const { return enginePassThrough(fx, input, kHostBlock); }
};

} // namespace zelvane::test
