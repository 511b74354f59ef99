// Each built effect at its defaults, as a host runs it: stereo at 48 kHz in
// blocks of 256 samples over 60 s of noise and tones. The counter
// audio_s_per_cpu_s is the real-time factor; the bare engine's figure in
// engine_bench is the peer it is read against. Cleanup is also read against
// Speex's noise suppressor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"
#include "effects/swell.h"
#include "effects/transients.h"

#include <speex/speex_preprocess.h>

#include "bench/simd_paths.h"
#include "bench/stereo_programme.h"

namespace {

using namespace zelvane;
using namespace zelvane::bench;

template <class Effect>
void BM_EffectStereoDefaults(benchmark::State& state) {
    const BenchmarkPath path(state);
    runStereo<Effect>(state, [](Effect&) {});
}

BENCHMARK(BM_EffectStereoDefaults<PitchShifterEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<OctaverEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<ChorusSpectralEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<ChorusDetuneEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<DecayScaleEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<FrequencySnapEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<ShepardDropEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<CleanupEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<SwellEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectStereoDefaults<TransientsEffect>)->Apply(onBothPaths)->Unit(benchmark::kMillisecond);

// Cleanup adapting its profile all the time, the mode that does the most
// work per frame and the one Speex's noise suppressor is read against.
void BM_CleanupAdaptiveStereo(benchmark::State& state) {
    runStereo<CleanupEffect>(state, [](CleanupEffect& e) { e.nrMode.value = 2; });
}
BENCHMARK(BM_CleanupAdaptiveStereo)->Unit(benchmark::kMillisecond);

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

} // namespace
