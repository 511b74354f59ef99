#include "effects/audio_effect.h"
#include "effects/analysis_request.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace zelvane {
namespace {

// A minimal effect state that records what the framework hands its process
// step, so the bookkeeping around it can be checked without an engine.
struct ProbeEffect {
    AnalysisRequest analysis;
    ParamRange gain{1.0};
    ParamStepped mode{0};

    std::vector<BlockInfo> blocks;
    unsigned controlWordInside = 0;
    bool throwInProcess = false;
    bool finishAnalysis = true;
    int processingResets = 0;

    template <class Storage>
    void state(Storage& s) {
        s.field("gain", gain);
        s.field("mode", mode);
    }

    void process(const BlockChannels&, const EffectConfig&, const BlockInfo& info) {
        controlWordInside = _mm_getcsr();
        blocks.push_back(info);
        if (throwInProcess) throw std::runtime_error("probe");
        *info.analysisDone = finishAnalysis;
    }

    void configure(EffectConfig& config, std::uint64_t) {
        config.outputChannels = config.inputChannels;
        config.auxInputs.clear();
        config.auxOutputs.clear();
    }

    void resetProcessing() { ++processingResets; }
};

class ProbeFixture : public ::testing::Test {
protected:
    AudioEffect<ProbeEffect> fx;
    std::vector<float> left = std::vector<float>(4096);
    std::vector<float> right = std::vector<float>(4096);
    float* channels[2] = {left.data(), right.data()};

    void block(std::uint64_t length) { fx.processBlock(channels, channels, length); }
    const BlockInfo& lastBlock() const { return fx.effect.blocks.back(); }
};

TEST_F(ProbeFixture, AudioEffect_RampRunsTwentyMillisecondsAcrossBlocks) {
    fx.effect.gain.value = 2.0;
    block(480);
    // 20 ms at 48 kHz is 960 samples: half the ramp per block of 480.
    EXPECT_DOUBLE_EQ(lastBlock().rampProgress, 0.0);
    EXPECT_DOUBLE_EQ(lastBlock().rampStep, 1.0 / 960.0);
    EXPECT_DOUBLE_EQ(fx.rampProgress, 0.5);
    EXPECT_EQ(fx.effect.gain.rampStart, 1.0);
    EXPECT_EQ(fx.effect.gain.rampEnd, 2.0);
    EXPECT_EQ(fx.effect.gain.last, 2.0);

    block(480);
    EXPECT_DOUBLE_EQ(lastBlock().rampProgress, 0.5);
    EXPECT_DOUBLE_EQ(lastBlock().rampStep, 0.5 / 480.0);
    EXPECT_EQ(fx.rampProgress, 0.0);

    // Nothing moved since: no ramp begins.
    block(480);
    EXPECT_EQ(lastBlock().rampStep, 0.0);
    EXPECT_EQ(fx.rampProgress, 0.0);
    EXPECT_EQ(fx.effect.gain.rampStart, 2.0);
}

TEST_F(ProbeFixture, AudioEffect_UnusableSampleRateLeavesNoRampBehind) {
    for (double rate : {std::nan(""), 0.0, -48000.0}) {
        fx.config.sampleRate = rate;
        fx.effect.gain.value += 1.0;
        block(480);
        EXPECT_EQ(fx.rampProgress, 0.0) << rate;
    }
    fx.config.sampleRate = 48000.0;
    fx.effect.gain.value += 1.0;
    block(480);
    EXPECT_DOUBLE_EQ(fx.rampProgress, 0.5);
}

TEST_F(ProbeFixture, AudioEffect_SteppedFieldStartsARampToo) {
    fx.effect.mode.value = 3;
    block(96);
    EXPECT_DOUBLE_EQ(lastBlock().rampStep, 1.0 / 960.0);
    EXPECT_DOUBLE_EQ(fx.rampProgress, 0.1);
    EXPECT_EQ(fx.effect.mode.rampStart, 0);
    EXPECT_EQ(fx.effect.mode.rampEnd, 3);
}

TEST_F(ProbeFixture, AudioEffect_BlockFlushesDenormalsAndRestoresControlWord) {
    const unsigned before = _mm_getcsr();
    _mm_setcsr(before & ~ScopedDenormalFlush::kFlushBits);
    const unsigned cleared = _mm_getcsr();

    block(64);
    EXPECT_EQ(fx.effect.controlWordInside & ScopedDenormalFlush::kFlushBits, ScopedDenormalFlush::kFlushBits);
    EXPECT_EQ(_mm_getcsr(), cleared);

    fx.effect.throwInProcess = true;
    EXPECT_THROW(block(64), std::runtime_error);
    EXPECT_EQ(fx.effect.controlWordInside & ScopedDenormalFlush::kFlushBits, ScopedDenormalFlush::kFlushBits);
    EXPECT_EQ(_mm_getcsr(), cleared);
    _mm_setcsr(before);
}

TEST_F(ProbeFixture, AudioEffect_FulfilledAnalysisMovesFromWantedToReady) {
    block(64);
    EXPECT_FALSE(lastBlock().analysisWanted);
    EXPECT_FALSE(fx.effect.analysis.ready);

    fx.effect.analysis.wanted = true;
    fx.effect.finishAnalysis = false;
    block(64);
    EXPECT_TRUE(lastBlock().analysisWanted);
    EXPECT_TRUE(fx.effect.analysis.wanted);
    EXPECT_FALSE(fx.effect.analysis.ready);

    fx.effect.finishAnalysis = true;
    block(64);
    EXPECT_FALSE(fx.effect.analysis.wanted);
    EXPECT_TRUE(fx.effect.analysis.ready);
}

TEST_F(ProbeFixture, AudioEffect_ResetSnapsRampsAndMarksTheNextBlock) {
    EXPECT_TRUE(fx.resetPending);
    block(64);
    EXPECT_TRUE(lastBlock().reset);
    EXPECT_FALSE(fx.resetPending);

    fx.effect.gain.value = 0.25;
    block(64);
    fx.reset();
    EXPECT_EQ(fx.effect.processingResets, 1);
    EXPECT_TRUE(fx.resetPending);
    for (double field : {fx.effect.gain.rampStart, fx.effect.gain.rampEnd, fx.effect.gain.last}) {
        EXPECT_EQ(field, 0.25);
    }
    block(64);
    EXPECT_TRUE(lastBlock().reset);
}

TEST_F(ProbeFixture, AudioEffect_ConfigurationRefusesAChangedLayoutOnce) {
    struct Case {
        std::uint64_t inputs;
        std::uint64_t outputs;
        std::vector<std::uint64_t> auxInputs;
        bool firstAccepted;
    };
    const Case cases[] = {{2, 2, {}, true}, {2, 1, {}, false}, {1, 1, {2}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputs << " in, " << c.outputs << " out");
        AudioEffect<ProbeEffect> effect;
        effect.config.inputChannels = c.inputs;
        effect.config.outputChannels = c.outputs;
        effect.config.auxInputs = c.auxInputs;
        effect.resetPending = false;
        EXPECT_EQ(effect.configure(), c.firstAccepted);
        EXPECT_EQ(effect.resetPending, c.firstAccepted);
        EXPECT_EQ(effect.config.outputChannels, c.inputs);
        EXPECT_TRUE(effect.config.auxInputs.empty());
        EXPECT_TRUE(effect.configure());
        EXPECT_TRUE(effect.inputChannelStarts.empty());
        EXPECT_TRUE(effect.outputChannelStarts.empty());
    }

    AudioEffect<ProbeEffect> effect;
    effect.config.outputChannels = 1;
    EXPECT_FALSE(effect.configureUntilStable(1));
    effect.config.outputChannels = 1;
    EXPECT_TRUE(effect.configureUntilStable(10));
}

} // namespace
} // namespace zelvane
