// Each built effect at its defaults, as a host runs it: stereo at 48 kHz in
// blocks of 256 samples over 60 s of noise and tones. The counter
// audio_s_per_cpu_s is the real-time factor; the bare engine's figure in
// engine_bench is the peer it is read against. Cleanup is also read against
// Speex's noise suppressor where the build links speexdsp
// (ZELVANE_HAVE_SPEEXDSP).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "effects/audio_effect.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/swell.h"
#include "effects/transients.h"

#ifdef ZELVANE_HAVE_SPEEXDSP
#include <speex/speex_preprocess.h>
#endif

namespace {

using namespace zelvane;

constexpr double kSampleRate = 48000.0;
constexpr std::size_t kSeconds = 60;
constexpr std::size_t kLength = kSeconds * std::size_t(kSampleRate);
constexpr std::size_t kBlock = 256;
constexpr std::size_t kChannels = 2;

// White noise at -26 dBFS with four steady tones, different in each channel.
std::vector<float> programme(std::uint32_t seed) {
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

const std::vector<std::vector<float>>& stereoProgramme() {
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

template <class Effect>
void BM_EffectStereoDefaults(benchmark::State& state) {
    runStereo<Effect>(state, [](Effect&) {});
}

BENCHMARK(BM_EffectStereoDefaults<CleanupEffect>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<DecayScaleEffect>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<SwellEffect>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<TransientsEffect>)->Unit(benchmark::kMillisecond);

// Cleanup adapting its profile all the time, the mode that does the most
// work per frame and the one Speex's noise suppressor is read against.
void BM_CleanupAdaptiveStereo(benchmark::State& state) {
    runStereo<CleanupEffect>(state, [](CleanupEffect& e) { e.nrMode.value = 2; });
}
BENCHMARK(BM_CleanupAdaptiveStereo)->Unit(benchmark::kMillisecond);

#ifdef ZELVANE_HAVE_SPEEXDSP
// The peer of Cleanup: Speex's preprocessor with only its noise suppression
// on, one state per channel, in 10 ms frames of 16-bit samples (its input
// format), over the same programme.
void BM_SpeexDenoiseStereo(benchmark::State& state) {
    constexpr std::size_t kFrame = std::size_t(kSampleRate) / 100;
    const auto& input = stereoProgramme();
    SpeexPreprocessState* states[kChannels];
    for (SpeexPreprocessState*& s : states) {
        s = speex_preprocess_state_init(int(kFrame), int(kSampleRate));
        int on = 1;
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &on);
    }
    std::vector<spx_int16_t> frame(kFrame);
    std::vector<float> output(kLength);
    for (auto _ : state) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            for (std::size_t start = 0; start + kFrame <= kLength; start += kFrame) {
                for (std::size_t t = 0; t < kFrame; ++t) {
                    const float sample = std::clamp(input[c][start + t], -1.0f, 1.0f);
                    frame[t] = spx_int16_t(std::lrint(sample * 32767.0f));
                }
                speex_preprocess_run(states[c], frame.data());
                for (std::size_t t = 0; t < kFrame; ++t) output[start + t] = frame[t] / 32768.0f;
            }
        }
        benchmark::DoNotOptimize(output.data());
    }
    for (SpeexPreprocessState* s : states) speex_preprocess_state_destroy(s);
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SpeexDenoiseStereo)->Unit(benchmark::kMillisecond);
#endif

} // namespace
