#include "effects/audio_effect.h"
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

#include "tests/support/allocation_counter.h"
#include "tests/support/effect_render.h"
#include "tests/support/pass_through_processor.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>

namespace zelvane::test {
namespace {

Channels stereoProgramme(std::size_t length) {
    return {noisePlusTones(length, kSampleRate, 1), noisePlusTones(length, kSampleRate, 2)};
}

double energy(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += double(s) * double(s);
    return sum;
}

template <class Effect>
std::size_t latencyOf(const AudioEffect<Effect>& fx) {
    return brindlecove_zelvane_engine_float_latencySamples(fx.effect.processor->engine);
}

template <class Effect>
void expectFieldLists(std::size_t ranges, std::size_t stepped) {
    AudioEffect<Effect> fx;
    EXPECT_EQ(fx.rangeParams.size(), ranges);
    EXPECT_EQ(fx.steppedParams.size(), stepped);
    const EngineParams& engine = fx.effect.engineConfig;
    EXPECT_EQ(fx.rangeParams[0], &engine.latencyMs);
    EXPECT_EQ(std::count(fx.rangeParams.begin(), fx.rangeParams.end(), &engine.emphasis), 0);
    EXPECT_EQ(fx.steppedParams[0], &engine.iterationsLog2);
    EXPECT_EQ(fx.steppedParams[1], &engine.directCopy);
}

TEST(SpectralEffect, EveryEffectListsItsVisitedFields) {
    expectFieldLists<PitchShifterEffect>(11, 4);
    expectFieldLists<OctaverEffect>(9, 2);
    expectFieldLists<CleanupEffect>(5, 3);
    expectFieldLists<ChorusSpectralEffect>(12, 2);
    expectFieldLists<ChorusDetuneEffect>(7, 3);
    expectFieldLists<TransientsEffect>(8, 2);
    expectFieldLists<SwellEffect>(7, 2);
    expectFieldLists<DecayScaleEffect>(8, 2);
    expectFieldLists<FrequencySnapEffect>(12, 5);
    expectFieldLists<ShepardDropEffect>(7, 2);

    AudioEffect<PitchShifterEffect> pitch;
    EXPECT_EQ(std::count(pitch.rangeParams.begin(), pitch.rangeParams.end(),
                         &pitch.effect.gainsConfig.transientSmoothing),
              0);
    AudioEffect<ChorusDetuneEffect> chorus;
    EXPECT_EQ(chorus.steppedParams[2], &chorus.effect.chorusConfig.crisp);
}

TEST(SpectralEffect, StartsUnconfiguredWithTheDefaultLayout) {
    AudioEffect<DecayScaleEffect> fx;
    EXPECT_EQ(fx.config, EffectConfig{});
    EXPECT_EQ(fx.config.sampleRate, 48000.0);
    EXPECT_EQ(fx.config.inputChannels, 2u);
    EXPECT_EQ(fx.config.outputChannels, 2u);
    EXPECT_EQ(fx.maxBlockSize, 256u);
    EXPECT_EQ(fx.effect.processor, nullptr);
}

// Each of the ten effects configures, runs a host's blocks and gives sound.
template <class Effect>
void expectRunsStereo() {
    AudioEffect<Effect> fx;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    ASSERT_NE(fx.effect.processor, nullptr);
    EXPECT_EQ(fx.effect.processor->inputChannels, 2u);
    EXPECT_EQ(fx.effect.analysisSpectrum.hz.size(), fx.effect.processor->bands);
    fx.effect.analysis.wanted = true;
    const Channels output = renderEffect(fx, stereoProgramme(4800), 256);
    for (const auto& channel : output) {
        EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float s) { return std::isfinite(s); }));
        EXPECT_GT(energy(channel), 1.0);
    }
    EXPECT_TRUE(fx.effect.analysis.ready);
    EXPECT_EQ(fx.effect.analysisSpectrum.energy.at(0).size(), fx.effect.processor->bands);
}

TEST(SpectralEffect, EveryEffectProcessesStereo) {
    expectRunsStereo<PitchShifterEffect>();
    expectRunsStereo<OctaverEffect>();
    expectRunsStereo<CleanupEffect>();
    expectRunsStereo<ChorusSpectralEffect>();
    expectRunsStereo<ChorusDetuneEffect>();
    expectRunsStereo<TransientsEffect>();
    expectRunsStereo<SwellEffect>();
    expectRunsStereo<DecayScaleEffect>();
    expectRunsStereo<FrequencySnapEffect>();
    expectRunsStereo<ShepardDropEffect>();
}

// A host may hand the same buffers as input and output; every effect sounds
// the same either way, bit for bit, also in blocks longer than the 256 the
// effect was configured for. Chorus (Spectral) walks from the same seed in both.
template <class Effect>
void expectInPlaceSoundsAsSeparate() {
    const Channels input = stereoProgramme(4800);
    for (const std::size_t block : {std::size_t{256}, std::size_t{1000}}) {
        AudioEffect<Effect> separate;
        AudioEffect<Effect> inPlace;
        for (AudioEffect<Effect>* fx : {&separate, &inPlace}) {
            ASSERT_TRUE(configureEffect(*fx, kSampleRate, 2));
        }
        EXPECT_EQ(renderEffect(separate, input, block), renderEffectInPlace(inPlace, input, block)) << block;
    }
}

TEST(SpectralEffect, EveryEffectSoundsTheSameInPlace) {
    expectInPlaceSoundsAsSeparate<PitchShifterEffect>();
    expectInPlaceSoundsAsSeparate<OctaverEffect>();
    expectInPlaceSoundsAsSeparate<CleanupEffect>();
    expectInPlaceSoundsAsSeparate<ChorusSpectralEffect>();
    expectInPlaceSoundsAsSeparate<ChorusDetuneEffect>();
    expectInPlaceSoundsAsSeparate<TransientsEffect>();
    expectInPlaceSoundsAsSeparate<SwellEffect>();
    expectInPlaceSoundsAsSeparate<DecayScaleEffect>();
    expectInPlaceSoundsAsSeparate<FrequencySnapEffect>();
    expectInPlaceSoundsAsSeparate<ShepardDropEffect>();
}

TEST(SpectralEffect, ConfigurationRebuildsAndForcesEqualChannels) {
    AudioEffect<DecayScaleEffect> fx;
    fx.config.outputChannels = 1;
    EXPECT_FALSE(fx.configure());
    EXPECT_EQ(fx.config.outputChannels, 2u);
    ASSERT_NE(fx.effect.processor, nullptr);
    EXPECT_EQ(fx.effect.processor->outputChannels, 2u);

    // Every pass builds anew, which announces fresh bands to the meters.
    fx.effect.analysisSpectrum.hzChanged = false;
    fx.effect.analysisSpectrum.energyRow(0);
    fx.resetPending = false;
    EXPECT_TRUE(fx.configure());
    EXPECT_TRUE(fx.effect.analysisSpectrum.hzChanged);
    EXPECT_TRUE(fx.effect.analysisSpectrum.energy.empty());
    EXPECT_TRUE(fx.resetPending);
    EXPECT_EQ(latencyOf(fx), 480u);
}

TEST(SpectralEffect, EngineParameterChangesRebuildAtTheNextBlock) {
    struct Case {
        const char* name;
        void (*change)(EngineParams&);
        std::size_t latency;
    };
    const Case cases[] = {
        {"latencyMs", [](EngineParams& e) { e.latencyMs.value = 15.0; }, 720},
        {"overlap", [](EngineParams& e) { e.overlap.value = 6.0; }, 480},
        {"resolution", [](EngineParams& e) { e.resolution.value = 30.0; }, 480},
        {"iterationsLog2", [](EngineParams& e) { e.iterationsLog2.value = 3; }, 480},
        {"directCopy", [](EngineParams& e) { e.directCopy.value = 0; }, 480},
    };
    const Channels input = stereoProgramme(960);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioEffect<DecayScaleEffect> fx;
        ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
        fx.effect.analysis.wanted = true;
        renderEffect(fx, input, 256);
        const DecayScaleProcessor* before = fx.effect.processor.get();
        EXPECT_FALSE(fx.effect.analysisSpectrum.energy.empty());

        c.change(fx.effect.engineConfig);
        EXPECT_EQ(fx.effect.processor.get(), before);
        fx.effect.analysisSpectrum.hzChanged = false;
        renderEffect(fx, input, 256);
        EXPECT_NE(fx.effect.processor.get(), before);
        EXPECT_EQ(latencyOf(fx), c.latency);
        EXPECT_TRUE(fx.effect.analysisSpectrum.hzChanged);
        EXPECT_TRUE(fx.effect.analysisSpectrum.energy.empty());
        EXPECT_EQ(fx.effect.analysisSpectrum.hz.size(), fx.effect.processor->bands);

        const DecayScaleProcessor* rebuilt = fx.effect.processor.get();
        renderEffect(fx, input, 256);
        EXPECT_EQ(fx.effect.processor.get(), rebuilt);
    }
}

// The fields whose change rebuilds the processor, which a host's dense
// automation must not rebuild once per value: the engine settings, and the
// channel mode where there is one.
TEST(SpectralEffect, EngineSettingsAndTheChannelModeRebuildTheProcessor) {
    const PitchShifterEffect pitch;
    const EngineParams& engine = pitch.engineConfig;
    for (const void* field :
         std::initializer_list<const void*>{&engine.latencyMs, &engine.overlap, &engine.resolution,
                                            &engine.iterationsLog2, &engine.directCopy, &pitch.channelMode})
        EXPECT_TRUE(pitch.rebuildsProcessor(field));
    EXPECT_FALSE(pitch.rebuildsProcessor(&pitch.peaksConfig.smoothing));
    EXPECT_FALSE(pitch.rebuildsProcessor(nullptr));
    const OctaverEffect octaver;
    EXPECT_TRUE(octaver.rebuildsProcessor(&octaver.engineConfig.latencyMs));
    EXPECT_FALSE(octaver.rebuildsProcessor(&octaver.mix));
}

TEST(SpectralEffect, BlockBeforeConfigurationBuildsTheProcessor) {
    AudioEffect<DecayScaleEffect> fx;
    const Channels output = renderEffect(fx, stereoProgramme(2400), 256);
    ASSERT_NE(fx.effect.processor, nullptr);
    EXPECT_EQ(fx.effect.processor->inputChannels, 2u);
    EXPECT_GT(energy(output[1]), 1.0);
}

// A processor that can be made to fail while it is built, as when memory
// runs out on the audio thread.
class FailingBuildProcessor : public PassThroughProcessor {
public:
    using PassThroughProcessor::PassThroughProcessor;
    static inline bool failBuilds = false;

    void resize() {
        if (failBuilds) throw std::bad_alloc();
    }
};

struct FailingBuildEffect : SpectralEffect<FailingBuildEffect, DecayScaleParams, FailingBuildProcessor> {};

class FailingBuildTest : public ::testing::Test {
protected:
    void TearDown() override { FailingBuildProcessor::failBuilds = false; }

    AudioEffect<FailingBuildEffect> fx;
    const Channels input = stereoProgramme(2400);
};

TEST_F(FailingBuildTest, FailedRebuildKeepsThePreviousProcessorAndRetries) {
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const FailingBuildProcessor* working = fx.effect.processor.get();

    FailingBuildProcessor::failBuilds = true;
    fx.effect.engineConfig.latencyMs.value = 15.0;
    Channels output;
    EXPECT_NO_THROW(output = renderEffect(fx, input, 256));
    EXPECT_EQ(fx.effect.processor.get(), working);
    EXPECT_EQ(latencyOf(fx), 480u);
    EXPECT_GT(energy(output[0]), 1.0);

    FailingBuildProcessor::failBuilds = false;
    renderEffect(fx, input, 256);
    EXPECT_EQ(latencyOf(fx), 720u);
}

TEST_F(FailingBuildTest, WithoutAnyProcessorTheOutputIsSilentUntilOneIsBuilt) {
    FailingBuildProcessor::failBuilds = true;
    EXPECT_FALSE(configureEffect(fx, kSampleRate, 2));
    EXPECT_EQ(fx.effect.processor, nullptr);

    Channels output;
    EXPECT_NO_THROW(output = renderEffect(fx, input, 256));
    EXPECT_EQ(energy(output[0]) + energy(output[1]), 0.0);
    EXPECT_EQ(fx.effect.processor, nullptr);

    FailingBuildProcessor::failBuilds = false;
    output = renderEffect(fx, input, 256);
    ASSERT_NE(fx.effect.processor, nullptr);
    EXPECT_GT(energy(output[0]), 1.0);
}

TEST(SpectralEffect, OddHostSampleRatesGiveFiniteOutput) {
    const double rates[] = {0.0,
                            -1.0,
                            1.0,
                            1e9,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    const Channels input = stereoProgramme(2400);
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        AudioEffect<DecayScaleEffect> fx;
        configureEffect(fx, rate, 2);
        for (const auto& channel : renderEffect(fx, input, 256)) {
            EXPECT_TRUE(
                std::all_of(channel.begin(), channel.end(), [](float s) { return std::isfinite(s); }));
        }
    }
}

TEST(SpectralEffect, AnalysisRowsFollowTheBandsWhateverTheirLength) {
    AudioEffect<DecayScaleEffect> fx;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    // One block each, so the rows and the processor show the same frame.
    const Channels input = stereoProgramme(256);

    renderEffect(fx, input, 256);
    EXPECT_TRUE(fx.effect.analysisSpectrum.energy.empty());
    EXPECT_FALSE(fx.effect.analysis.ready);

    fx.effect.analysis.wanted = true;
    renderEffect(fx, input, 256);
    const DecayScaleProcessor& p = *fx.effect.processor;
    const auto& rows = fx.effect.analysisSpectrum.energy;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::equal(p.power.begin(), p.power.end(), rows[0].begin(), rows[0].end()));
    EXPECT_TRUE(std::equal(p.tonal.begin(), p.tonal.end(), rows[1].begin(), rows[1].end()));
    EXPECT_TRUE(std::equal(p.envelope.begin(), p.envelope.end(), rows[2].begin(), rows[2].end()));
    EXPECT_FALSE(fx.effect.analysis.wanted);
    EXPECT_TRUE(fx.effect.analysis.ready);

    // A row of another length takes what both hold.
    auto& editable = fx.effect.analysisSpectrum.energy;
    editable[0].assign(p.bands + 64, -1.0f);
    editable[1].assign(3, -1.0f);
    fx.effect.analysis.wanted = true;
    renderEffect(fx, input, 256);
    EXPECT_TRUE(std::equal(p.power.begin(), p.power.end(), editable[0].begin()));
    EXPECT_EQ(editable[0].back(), -1.0f);
    ASSERT_EQ(editable[1].size(), 3u);
    EXPECT_EQ(editable[1][0], p.tonal[0]);
}

TEST(SpectralEffect, SteadyBlocksAllocateNothing) {
    AudioEffect<DecayScaleEffect> fx;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    Channels buffers = stereoProgramme(4096);
    const float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[0].data(), buffers[1].data()};
    // The first analysis grows the meter rows; later ones reuse them.
    fx.effect.analysis.wanted = true;
    fx.processBlock(in, out, 256);

    const std::size_t before = heapAllocations();
    for (int block = 0; block < 8; ++block) {
        fx.effect.analysis.wanted = true;
        fx.processBlock(in, out, 512);
        fx.reset();
    }
    EXPECT_EQ(heapAllocations(), before);
}

TEST(SpectralEffect, ResetClearsTheProcessingStateWithoutRebuilding) {
    AudioEffect<DecayScaleEffect> fx;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels input = stereoProgramme(4800);
    const Channels first = renderEffect(fx, input, 256);
    const DecayScaleProcessor* processor = fx.effect.processor.get();

    fx.reset();
    EXPECT_EQ(fx.effect.processor.get(), processor);
    EXPECT_TRUE(std::all_of(processor->envelope.begin(), processor->envelope.end(),
                            [](float e) { return e == 0.0f; }));
    EXPECT_EQ(renderEffect(fx, input, 256), first);
}

template <class Effect>
void expectChannelModeShapesTheProcessor() {
    AudioEffect<Effect> fx;
    fx.effect.channelMode.value = 0;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    EXPECT_EQ(fx.effect.processor->inputChannels, 1u);
    EXPECT_EQ(fx.config.outputChannels, 2u);

    const Channels input = stereoProgramme(2400);
    Channels output = renderEffect(fx, input, 256);
    EXPECT_EQ(output[1], output[0]);
    EXPECT_GT(energy(output[0]), 1.0);

    fx.effect.channelMode.value = 1;
    output = renderEffect(fx, input, 256);
    EXPECT_EQ(fx.effect.processor->inputChannels, 2u);
    EXPECT_NE(output[1], output[0]);

    // With a single channel the mode makes no difference.
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 1));
    const auto* mono = fx.effect.processor.get();
    fx.effect.channelMode.value = 0;
    renderEffect(fx, Channels{input[0]}, 256);
    EXPECT_EQ(fx.effect.processor.get(), mono);
}

TEST(SpectralEffect, MonoChannelModeRunsOneChannelAndCopiesIt) {
    expectChannelModeShapesTheProcessor<PitchShifterEffect>();
    expectChannelModeShapesTheProcessor<FrequencySnapEffect>();
}

TEST(SpectralEffect, ConfigurationRestartsTheEffectsOwnMembers) {
    AudioEffect<CleanupEffect> cleanup;
    cleanup.effect.lastNrMode = 0;
    ASSERT_TRUE(configureEffect(cleanup, kSampleRate, 2));
    EXPECT_EQ(cleanup.effect.lastNrMode, 1);

    AudioEffect<FrequencySnapEffect> snap;
    snap.effect.heldNotes.push_back({1, 60.0f, 1.0f, 0, -1});
    snap.effect.keptNotes.push_back({2, 64.0f, 1.0f, 0, 10});
    ASSERT_TRUE(configureEffect(snap, kSampleRate, 2));
    EXPECT_TRUE(snap.effect.heldNotes.empty());
    EXPECT_TRUE(snap.effect.keptNotes.empty());
    EXPECT_GE(snap.effect.heldNotes.capacity(), 64u);
    EXPECT_GE(snap.effect.keptNotes.capacity(), 64u);
    EXPECT_EQ(snap.effect.chordTables.at(3), (std::vector<std::int32_t>{0, 4, 7}));
}

} // namespace
} // namespace zelvane::test
