// Pitch Shifter at +12 semitones side by side with Rubber Band's R3 real-time
// engine and SoundTouch: the same 60 s of stereo noise and tones at 48 kHz in
// blocks of 256, one pass per iteration. Counters: CPU seconds per pass (the
// benchmark's CPU time) and each one's latency in samples.
#include <benchmark/benchmark.h>

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "bench/stereo_programme.h"
#include "effects/pitch_shifter.h"

namespace {

using namespace zelvane;
using namespace zelvane::bench;

constexpr int kSemitones = 12;

void BM_PitchShifterOctaveUp(benchmark::State& state) {
    runStereo<PitchShifterEffect>(
        state, [](PitchShifterEffect& e) { e.peakShifterConfig.semitones.value = kSemitones; });
    AudioEffect<PitchShifterEffect> configured;
    configured.config.sampleRate = kSampleRate;
    if (configured.configure()) {
        state.counters["latency_samples"] =
            double(brindlecove_zelvane_engine_float_latencySamples(configured.effect.processor->engine));
    }
}

void BM_RubberBandR3OctaveUp(benchmark::State& state) {
    using RubberBand::RubberBandStretcher;
    const auto& input = stereoProgramme();
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(kBlock));
    std::size_t latency = 0;
    for (auto _ : state) {
        RubberBandStretcher stretcher(std::size_t(kSampleRate), kChannels,
                                      RubberBandStretcher::OptionProcessRealTime |
                                          RubberBandStretcher::OptionEngineFiner);
        stretcher.setPitchScale(std::exp2(kSemitones / 12.0));
        latency = stretcher.getStartDelay();
        for (std::size_t start = 0; start + kBlock <= kLength; start += kBlock) {
            const float* in[kChannels] = {input[0].data() + start, input[1].data() + start};
            stretcher.process(in, kBlock, false);
            float* out[kChannels] = {output[0].data(), output[1].data()};
            while (stretcher.available() > 0) {
                stretcher.retrieve(out, std::min<std::size_t>(std::size_t(stretcher.available()), kBlock));
            }
        }
        benchmark::DoNotOptimize(output[0].data());
    }
    state.counters["latency_samples"] = double(latency);
}

void BM_SoundTouchOctaveUp(benchmark::State& state) {
    const auto& input = stereoProgramme();
    std::vector<float> interleaved(kBlock * kChannels);
    std::vector<float> output(kBlock * kChannels);
    int latency = 0;
    for (auto _ : state) {
        soundtouch::SoundTouch touch;
        touch.setSampleRate(unsigned(kSampleRate));
        touch.setChannels(kChannels);
        touch.setPitchSemiTones(kSemitones);
        latency = touch.getSetting(SETTING_INITIAL_LATENCY);
        for (std::size_t start = 0; start + kBlock <= kLength; start += kBlock) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                interleaved[2 * i] = input[0][start + i];
                interleaved[2 * i + 1] = input[1][start + i];
            }
            touch.putSamples(interleaved.data(), kBlock);
            while (touch.receiveSamples(output.data(), kBlock) > 0) {
            }
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["latency_samples"] = double(latency);
}

BENCHMARK(BM_PitchShifterOctaveUp)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_RubberBandR3OctaveUp)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_SoundTouchOctaveUp)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
