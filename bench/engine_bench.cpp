// One stereo band engine at the default configuration against a plain
// overlap-add STFT on FFTW with the same window length and hop. Both process
// 60 s of noise and tones at 48 kHz in blocks of 256 samples; the counter
// audio_s_per_cpu_s is the real-time factor.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "bench/simd_paths.h"
#include "engine/zelvane_engine.h"

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr std::size_t kSeconds = 60;
constexpr std::size_t kLength = kSeconds * std::size_t(kSampleRate);
constexpr std::size_t kBlock = 256;
constexpr std::size_t kChannels = 2;
// The default engine's frame: 10 ms block, 2.5 ms hop, window 2·(480 − 120).
constexpr std::size_t kWindow = 720;
constexpr std::size_t kHop = 120;
constexpr std::size_t kFftSize = 768;

std::vector<float> programme(std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> samples(kLength);
    const double step = 2.0 * std::numbers::pi / double(kSampleRate);
    for (std::size_t t = 0; t < kLength; ++t) {
        double value = noise(generator);
        for (const double hz : {110.0, 440.0, 1250.0, 5000.0}) value += 0.1 * std::sin(step * hz * double(t));
        samples[t] = float(value);
    }
    return samples;
}

const std::vector<std::vector<float>>& stereoProgramme() {
    static const std::vector<std::vector<float>> channels = {programme(1), programme(2)};
    return channels;
}

struct PassThrough {
    BandEngine* engine;
};

void passThrough(void* context) {
    BandEngine* engine = static_cast<PassThrough*>(context)->engine;
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        brindlecove_zelvane_engine_float_addOutputSplit(
            engine, channel, brindlecove_zelvane_engine_float_inputReal(engine, channel),
            brindlecove_zelvane_engine_float_inputImag(engine, channel));
    }
}

void reportRealTime(benchmark::State& state) {
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

// Runs the programme through a stereo engine built with config that adds
// every band back unchanged.
void runPassThrough(benchmark::State& state, const EngineConfig& config) {
    const auto& input = stereoProgramme();
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(kBlock));
    BandEngine* engine = brindlecove_zelvane_engine_float_new(kChannels, kChannels, kSampleRate, &config);
    PassThrough context{engine};
    brindlecove_zelvane_engine_float_setCallbacks(engine, &context, &passThrough, nullptr);
    for (auto _ : state) {
        brindlecove_zelvane_engine_float_reset(engine);
        for (std::size_t start = 0; start < kLength; start += kBlock) {
            const float* in[kChannels] = {input[0].data() + start, input[1].data() + start};
            float* out[kChannels] = {output[0].data(), output[1].data()};
            brindlecove_zelvane_engine_float_process(engine, in, out, kBlock);
        }
        benchmark::DoNotOptimize(output[0].data());
    }
    brindlecove_zelvane_engine_float_delete(engine);
    reportRealTime(state);
}

void BM_BandEngineStereoPassThrough(benchmark::State& state) {
    const zelvane::bench::BenchmarkPath path(state);
    EngineConfig config;
    brindlecove_zelvane_config_default(&config);
    runPassThrough(state, config);
}
BENCHMARK(BM_BandEngineStereoPassThrough)->Apply(zelvane::bench::onBothPaths)->Unit(benchmark::kMillisecond);

// The defaults with no refinement pass, and with one: read beside the
// defaults' four, what each pass costs and what the rest of a frame does.
void BM_BandEngineStereoRefinementPasses(benchmark::State& state) {
    const zelvane::bench::BenchmarkPath path(state);
    EngineConfig config;
    brindlecove_zelvane_config_default(&config);
    config.iterations = std::uint64_t(state.range(1));
    runPassThrough(state, config);
}
BENCHMARK(BM_BandEngineStereoRefinementPasses)
    ->ArgNames({"avx2", "passes"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The peer: per hop and channel, window the latest frame, transform it, transform
// it back and overlap-add it with a second window.
class FftwOverlapAdd {
public:
    FftwOverlapAdd()
        : frame_(fftwf_alloc_real(kFftSize)), spectrum_(fftwf_alloc_complex(kFftSize / 2 + 1)),
          forward_(fftwf_plan_dft_r2c_1d(int(kFftSize), frame_, spectrum_, FFTW_MEASURE)),
          inverse_(fftwf_plan_dft_c2r_1d(int(kFftSize), spectrum_, frame_, FFTW_MEASURE)), window_(kWindow),
          history_(kChannels, std::vector<float>(kWindow)),
          overlap_(kChannels, std::vector<float>(kWindow + kHop)) {
        for (std::size_t t = 0; t < kWindow; ++t) {
            window_[t] = float(std::sin(std::numbers::pi * (double(t) + 0.5) / double(kWindow)));
        }
    }
    ~FftwOverlapAdd() {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(frame_);
        fftwf_free(spectrum_);
    }

    void process(const float* const* inputs, float* const* outputs, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t chunk = std::min(count - done, kHop - sinceFrame_);
            for (std::size_t c = 0; c < kChannels; ++c) {
                std::vector<float>& history = history_[c];
                std::copy(history.begin() + std::ptrdiff_t(chunk), history.end(), history.begin());
                std::copy(inputs[c] + done, inputs[c] + done + chunk, history.end() - std::ptrdiff_t(chunk));
                std::copy(overlap_[c].begin() + std::ptrdiff_t(sinceFrame_),
                          overlap_[c].begin() + std::ptrdiff_t(sinceFrame_ + chunk), outputs[c] + done);
            }
            sinceFrame_ += chunk;
            done += chunk;
            if (sinceFrame_ == kHop) frame();
        }
    }

private:
    void frame() {
        const float scale = 1.0f / float(kFftSize);
        for (std::size_t c = 0; c < kChannels; ++c) {
            for (std::size_t t = 0; t < kWindow; ++t) frame_[t] = history_[c][t] * window_[t];
            std::fill(frame_ + kWindow, frame_ + kFftSize, 0.0f);
            fftwf_execute(forward_);
            fftwf_execute(inverse_);
            std::vector<float>& overlap = overlap_[c];
            std::copy(overlap.begin() + kHop, overlap.end(), overlap.begin());
            std::fill(overlap.end() - kHop, overlap.end(), 0.0f);
            for (std::size_t t = 0; t < kWindow; ++t) overlap[t] += frame_[t] * window_[t] * scale;
        }
        sinceFrame_ = 0;
    }

    float* frame_;
    fftwf_complex* spectrum_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
    std::vector<float> window_;
    std::vector<std::vector<float>> history_;
    std::vector<std::vector<float>> overlap_;
    std::size_t sinceFrame_ = 0;
};

void BM_FftwOverlapAddStereo(benchmark::State& state) {
    const auto& input = stereoProgramme();
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(kBlock));
    FftwOverlapAdd stft;
    for (auto _ : state) {
        for (std::size_t start = 0; start < kLength; start += kBlock) {
            const float* in[kChannels] = {input[0].data() + start, input[1].data() + start};
            float* out[kChannels] = {output[0].data(), output[1].data()};
            stft.process(in, out, kBlock);
        }
        benchmark::DoNotOptimize(output[0].data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_FftwOverlapAddStereo)->Unit(benchmark::kMillisecond);

} // namespace
