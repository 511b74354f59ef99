#pragma once

// The programme every effect benchmark runs, and the loop that runs it through
// an effect as a host does, so that effects and their peers are timed on the
// same audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "effects/audio_effect.h"

namespace zelvane::bench {

constexpr double kSampleRate = 48000.0;
constexpr std::size_t kSeconds = 60;
constexpr std::size_t kLength = kSeconds * std::size_t(kSampleRate);
constexpr std::size_t kBlock = 256;
constexpr std::size_t kChannels = 2;

// White noise at -26 dBFS with four steady tones, different in each channel.
inline std::vector<float> programme(std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> samples(kLength);
    const double step = 2.0 * std::numbers::pi / kSampleRate;
    for (std::size_t t = 0; t < kLength; ++t) {
        double value = noise(generator);
        for (const double hz : {110.0, 440.0, 1250.0, 5000.0}) {
            value += 0.1 * std::sin(step * hz * double(t + seed));
        }
        samples[t] = float(value);
    }
    return samples;
}

inline const std::vector<std::vector<float>>& stereoProgramme() {
    static const std::vector<std::vector<float>> channels = {programme(1), programme(2)};
    return channels;
}

// Runs the programme through an effect prepared by `setUp`, as a host does.
template <class Effect, class SetUp>
void runStereo(benchmark::State& state, SetUp setUp) {
    const auto& input = stereoProgramme();
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(kBlock));
    AudioEffect<Effect> fx;
    fx.config.sampleRate = kSampleRate;
    setUp(fx.effect);
    if (!fx.configure()) {
        state.SkipWithError("configuration refused");
        return;
    }
    for (auto _ : state) {
        fx.reset();
        for (std::size_t start = 0; start + kBlock <= kLength; start += kBlock) {
            const float* in[kChannels] = {input[0].data() + start, input[1].data() + start};
            float* out[kChannels] = {output[0].data(), output[1].data()};
            fx.processBlock(in, out, kBlock);
        }
        benchmark::DoNotOptimize(output[0].data());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace zelvane::bench
