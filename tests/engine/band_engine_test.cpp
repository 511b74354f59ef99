// The band engine's behaviour through its exported C interface.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "engine/zelvane_engine.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/arena_bump_hook.h"
#include "tests/support/engine_render.h"
#include "tests/support/random_signal.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"

namespace zelvane {
namespace {

using test::defaultConfig;
using test::EnginePtr;
using test::makeEngine;
using test::PassThrough;
using test::render;

constexpr float kRate = 48000.0f;

using Channels = std::vector<std::vector<float>>;

Channels noise(std::size_t channels, std::size_t count) {
    Channels signal;
    for (std::size_t c = 0; c < channels; ++c)
        signal.push_back(test::noisePlusTones(count, kRate, static_cast<std::uint32_t>(7 + c)));
    return signal;
}

TEST(BandEngine, ReportsItsGeometry) {
    struct Case {
        const char* name;
        float sampleRate;
        double intervalMs;
        std::uint64_t hint;
        std::size_t bands;
        float subRate;
        std::size_t latency;
    };
    const Case cases[] = {
        {"48 kHz", 48000.0f, 2.5, 0, 677, 400.0f, 480},
        {"44.1 kHz", 44100.0f, 2.5, 0, 648, 44100.0f / 110.0f, 441},
        {"96 kHz", 96000.0f, 2.5, 0, 1037, 400.0f, 960},
        {"44.1 kHz, a quarter block", 44100.0f, 0.0, 0, 648, 44100.0f / 111.0f, 441},
        {"hint 256 saves gcd(256, 120)", 48000.0f, 2.5, 256, 677, 400.0f, 472},
        {"hint 360 saves the interval", 48000.0f, 2.5, 360, 677, 400.0f, 360},
    };
    for (const Case& c : cases) {
        EngineConfig config = defaultConfig();
        config.intervalMs = c.intervalMs;
        config.blockSizeHint = c.hint;
        const EnginePtr engine = makeEngine(2, 2, c.sampleRate, config);
        EXPECT_EQ(brindlecove_zelvane_engine_float_bands(engine.get()), c.bands) << c.name;
        EXPECT_EQ(brindlecove_zelvane_engine_float_subRate(engine.get()), c.subRate) << c.name;
        EXPECT_EQ(brindlecove_zelvane_engine_float_latencySamples(engine.get()), c.latency) << c.name;
        EXPECT_EQ(brindlecove_zelvane_engine_float_nominalHz(engine.get(), 0), 0.0f) << c.name;
    }
}

TEST(BandEngine, PassThroughKeepsSinesAtUnityGainDelayedByTheLatency) {
    for (const double hz : {100.0, 1000.0, 10000.0}) {
        const EnginePtr engine = makeEngine(1, 1, kRate);
        PassThrough passThrough;
        test::usePassThrough(engine.get(), 1, passThrough);
        const std::vector<float> input = test::sine(48000, hz, kRate);
        const Channels output = render(engine.get(), {input}, 1, 256);

        // Measured well after the start, over a stretch of 0.5 s.
        const std::size_t latency = brindlecove_zelvane_engine_float_latencySamples(engine.get());
        const std::complex<double> in = test::measureTone(std::span(input).subspan(12000, 24000), hz, kRate);
        const std::complex<double> out =
            test::measureTone(std::span(output[0]).subspan(12000 + latency, 24000), hz, kRate);
        EXPECT_NEAR(test::decibels(std::abs(out) / std::abs(in)), 0.0, 1.0) << hz << " Hz";
        // One sample of delay would turn a 10 kHz tone by 1.3 radians.
        EXPECT_NEAR(std::arg(out / in), 0.0, 0.05) << hz << " Hz";
    }
}

void addNothing(void*) {}

TEST(BandEngine, ACallbackThatAddsNothingGivesExactZeros) {
    const EnginePtr engine = makeEngine(2, 2, kRate);
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), nullptr, &addNothing, nullptr);
    const Channels output = render(engine.get(), noise(2, 9600), 2, 256);
    for (const std::vector<float>& channel : output) EXPECT_EQ(channel, std::vector<float>(9600, 0.0f));
}

TEST(BandEngine, IdenticalChannelsGiveIdenticalOutputs) {
    const EnginePtr engine = makeEngine(2, 2, kRate);
    PassThrough passThrough;
    test::usePassThrough(engine.get(), 2, passThrough);
    const std::vector<float> input = test::noisePlusTones(9600, kRate, 3);
    const Channels output = render(engine.get(), {input, input}, 2, 256);
    EXPECT_EQ(output[0], output[1]);
}

// Counts frames and notes, at each one, how many input samples the engine had
// been handed when the block that ran the frame began.
struct FrameLog {
    PassThrough passThrough;
    std::size_t blockStart = 0;
    std::vector<std::size_t> frameBlocks;
};

void logFrame(void* context) {
    auto* log = static_cast<FrameLog*>(context);
    log->frameBlocks.push_back(log->blockStart);
    test::passThroughFrame(&log->passThrough);
}

Channels renderLogged(const Channels& input, std::size_t blockSize, FrameLog& log) {
    const EnginePtr engine = makeEngine(2, 2, kRate);
    log.passThrough.engine = engine.get();
    log.passThrough.channels = 2;
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &log, &logFrame, nullptr);
    Channels output(2, std::vector<float>(input[0].size()));
    for (std::size_t start = 0; start < input[0].size(); start += blockSize) {
        const std::size_t count = std::min(blockSize, input[0].size() - start);
        const float* in[] = {input[0].data() + start, input[1].data() + start};
        float* out[] = {output[0].data() + start, output[1].data() + start};
        log.blockStart = start;
        brindlecove_zelvane_engine_float_process(engine.get(), in, out, count);
    }
    return output;
}

TEST(BandEngine, FramesAndOutputDoNotDependOnHowTheBlocksAreCut) {
    const Channels input = noise(2, 12288);
    FrameLog single;
    const Channels reference = renderLogged(input, 1, single);
    ASSERT_EQ(single.frameBlocks.size(), 12288u / 120u);
    // With single samples, the frame ends the block: after 120, 240, ... samples.
    for (std::size_t k = 0; k < single.frameBlocks.size(); ++k)
        EXPECT_EQ(single.frameBlocks[k] + 1, 120 * (k + 1));

    for (const std::size_t blockSize : {17u, 256u, 4096u}) {
        FrameLog log;
        const Channels output = renderLogged(input, blockSize, log);
        EXPECT_EQ(log.passThrough.frames, single.passThrough.frames) << blockSize;
        EXPECT_EQ(output, reference) << blockSize;
        if (blockSize == 256) {
            ASSERT_GE(log.frameBlocks.size(), 2u);
            EXPECT_EQ(log.frameBlocks[0], 0u);
            EXPECT_EQ(log.frameBlocks[1], 0u);
        }
    }
}

struct SleepProbe {
    PassThrough passThrough;
    bool stayAwake = false;
    std::size_t asked = 0;
};

void probeFrame(void* context) { test::passThroughFrame(&static_cast<SleepProbe*>(context)->passThrough); }

bool probeKeepAwake(void* context) {
    auto* probe = static_cast<SleepProbe*>(context);
    ++probe->asked;
    return probe->stayAwake;
}

EnginePtr probedEngine(std::size_t inputs, SleepProbe& probe, bool withKeepAwake) {
    EnginePtr engine = makeEngine(inputs, 1, kRate);
    probe.passThrough.engine = engine.get();
    probe.passThrough.channels = std::min<std::size_t>(inputs, 1);
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &probe, &probeFrame,
                                                  withKeepAwake ? &probeKeepAwake : nullptr);
    return engine;
}

// Processes blocks of 256 samples, each holding value at its first sample and
// silence elsewhere; returns whether every output sample was exactly zero.
bool processBlocks(BandEngine* engine, std::size_t inputs, std::size_t blocks, float value = 0.0f) {
    std::vector<float> input(256, 0.0f);
    input[0] = value;
    std::vector<float> output(256, 1.0f);
    bool zeros = true;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::vector<const float*> in(inputs, input.data());
        float* out[] = {output.data()};
        brindlecove_zelvane_engine_float_process(engine, in.data(), out, 256);
        for (const float sample : output) zeros = zeros && sample == 0.0f;
    }
    return zeros;
}

TEST(BandEngine, SilenceSleepsAtOnceAndTheFirstSoundWakes) {
    SleepProbe probe;
    const EnginePtr engine = probedEngine(1, probe, false);
    EXPECT_TRUE(processBlocks(engine.get(), 1, 10));
    EXPECT_EQ(probe.passThrough.frames, 0u);
    // 1e-15 still counts as silence; 2e-15 wakes the engine for its block.
    processBlocks(engine.get(), 1, 1, 1e-15f);
    EXPECT_EQ(probe.passThrough.frames, 0u);
    processBlocks(engine.get(), 1, 1, 2e-15f);
    EXPECT_EQ(probe.passThrough.frames, 2u);

    // Reset puts a silent engine back to sleep at once.
    brindlecove_zelvane_engine_float_reset(engine.get());
    EXPECT_TRUE(processBlocks(engine.get(), 1, 4));
    EXPECT_EQ(probe.passThrough.frames, 2u);
}

TEST(BandEngine, AKeepAwakeCallbackIsAskedOncePerWindowOfSilence) {
    SleepProbe probe;
    probe.stayAwake = true;
    const EnginePtr engine = probedEngine(1, probe, true);
    processBlocks(engine.get(), 1, 30);
    // 30 blocks of 256 samples hold 64 frames; the silent run passes the
    // window of 720 samples at blocks 1, 4, 7, ... 28.
    EXPECT_EQ(probe.passThrough.frames, 64u);
    EXPECT_EQ(probe.asked, 10u);

    SleepProbe refusing;
    const EnginePtr sleeper = probedEngine(1, refusing, true);
    EXPECT_TRUE(processBlocks(sleeper.get(), 1, 30));
    EXPECT_EQ(refusing.passThrough.frames, 0u);
    EXPECT_EQ(refusing.asked, 1u);
}

// The index of the last sample that is not exactly zero in any channel, or -1.
long lastSound(const Channels& channels) {
    long last = -1;
    for (const std::vector<float>& channel : channels) {
        for (std::size_t i = channel.size(); i-- > 0;) {
            if (channel[i] != 0.0f) {
                last = std::max(last, long(i));
                break;
            }
        }
    }
    return last;
}

// Full-scale bursts, from the narrowest bands' lowest notes to noise, then
// silence: the output turns to exact zeros within the reported tail and two
// process calls, and the tail is no more than twice what the worst signal
// needs. Engines at the corners of the parameters' ranges.
TEST(BandEngine, OutputFallsSilentWithinTheReportedTail) {
    struct Corner {
        float rate;
        double blockMs;
        double overlap;
        double resolution;
    };
    const Corner corners[] = {{48000.0f, 10.0, 4.0, 20.0},
                              {48000.0f, 2.0, 3.0, 5.0},
                              {48000.0f, 15.0, 6.0, 40.0},
                              {44100.0f, 15.0, 3.0, 40.0},
                              {96000.0f, 2.0, 6.0, 5.0}};
    constexpr std::size_t kBurst = 12000;
    constexpr std::size_t kCall = 256;
    for (const Corner& corner : corners) {
        EngineConfig config = defaultConfig();
        config.blockMs = corner.blockMs;
        config.intervalMs = corner.blockMs / corner.overlap;
        config.resolution = corner.resolution;
        config.decayResolution = corner.resolution;
        const EnginePtr probe = makeEngine(1, 1, corner.rate, config);
        const std::size_t tail = brindlecove_zelvane_engine_float_tailSamples(probe.get());
        SCOPED_TRACE(std::to_string(corner.rate) + " Hz, " + std::to_string(corner.blockMs) +
                     " ms, overlap " + std::to_string(corner.overlap) + ", resolution " +
                     std::to_string(corner.resolution) + ": tail " + std::to_string(tail));
        ASSERT_GE(tail, brindlecove_zelvane_engine_float_latencySamples(probe.get()));
        const std::size_t length = kBurst + tail + 4 * kCall;
        const std::vector<std::vector<float>> bursts = {
            test::toneBurst(length, 25.0, corner.rate, 1.0, 0, kBurst),
            test::toneBurst(length, 1000.0, corner.rate, 1.0, 0, kBurst),
            test::toneBurst(length, 0.4 * double(corner.rate), corner.rate, 1.0, 0, kBurst),
            test::noise(kBurst, 1.0f, 3),
        };
        long worst = 0;
        for (std::size_t b = 0; b < bursts.size(); ++b) {
            std::vector<float> burst = bursts[b];
            burst.resize(length, 0.0f);
            const EnginePtr engine = makeEngine(1, 1, corner.rate, config);
            PassThrough passThrough;
            test::usePassThrough(engine.get(), 1, passThrough);
            const long after = lastSound(render(engine.get(), {burst}, 1, kCall)) + 1 - long(kBurst);
            EXPECT_LE(after, long(tail + 2 * kCall)) << "burst " << b;
            worst = std::max(worst, after);
        }
        EXPECT_LE(tail, std::size_t(2 * worst));
    }
}

TEST(BandEngine, AnEngineWithoutInputsNeverSleeps) {
    SleepProbe probe;
    const EnginePtr engine = probedEngine(0, probe, false);
    processBlocks(engine.get(), 0, 30);
    EXPECT_EQ(probe.passThrough.frames, 64u);
}

struct ControlRegisterProbe {
    PassThrough passThrough;
    unsigned seenInFrame = 0;
};

void recordControlRegister(void* context) {
    auto* probe = static_cast<ControlRegisterProbe*>(context);
    probe->seenInFrame = _mm_getcsr();
    test::passThroughFrame(&probe->passThrough);
}

TEST(BandEngine, FlushesDenormalsOnlyWhileProcessing) {
    const unsigned saved = _mm_getcsr();
    for (const unsigned callers : {0x1F80u, 0x9FC0u}) {
        ControlRegisterProbe probe;
        const EnginePtr engine = makeEngine(1, 1, kRate);
        probe.passThrough = {engine.get(), 1, 0};
        brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &probe, &recordControlRegister, nullptr);
        _mm_setcsr(callers);
        const Channels output = render(engine.get(), noise(1, 1024), 1, 256);
        const unsigned afterAwake = _mm_getcsr();
        brindlecove_zelvane_engine_float_reset(engine.get());
        const bool slept = processBlocks(engine.get(), 1, 2);
        const unsigned afterSleep = _mm_getcsr();
        _mm_setcsr(saved);

        // The low six bits are sticky exception flags, not control.
        const unsigned control = ~0x3Fu;
        EXPECT_EQ(probe.seenInFrame & 0x8040u, 0x8040u) << std::hex << callers;
        EXPECT_EQ(afterAwake & control, callers) << std::hex << callers;
        EXPECT_TRUE(slept);
        EXPECT_EQ(afterSleep & control, callers) << std::hex << callers;
    }
}

TEST(BandEngine, ProcessingAllocatesNothing) {
    test::ArenaBumpHook::install();
    {
        const EnginePtr engine = makeEngine(2, 2, kRate);
        PassThrough passThrough;
        test::usePassThrough(engine.get(), 2, passThrough);
        const Channels input = noise(2, 24000);
        Channels output(2, std::vector<float>(256));
        const std::size_t requests = test::ArenaBumpHook::requests();
        const std::size_t heap = test::heapAllocations();
        for (std::size_t start = 0; start + 256 <= input[0].size(); start += 256) {
            const float* in[] = {input[0].data() + start, input[1].data() + start};
            float* out[] = {output[0].data(), output[1].data()};
            brindlecove_zelvane_engine_float_process(engine.get(), in, out, 256);
        }
        EXPECT_EQ(test::ArenaBumpHook::requests(), requests);
        EXPECT_EQ(test::heapAllocations(), heap);
        EXPECT_GT(passThrough.frames, 150u);
    }
    test::ArenaBumpHook::remove();
}

// Redirects every current array of channel 0 at the first frame and checks
// what the getters return then and at the next frame.
struct Redirection {
    BandEngine* engine = nullptr;
    std::vector<float> real, imag, hz;
    std::size_t frames = 0;
    bool redirectedSeen = false;
    bool ownSeenAgain = false;
    float* own = nullptr;
};

void redirect(void* context) {
    auto* r = static_cast<Redirection*>(context);
    BandEngine* engine = r->engine;
    if (r->frames++ == 0) {
        r->own = brindlecove_zelvane_engine_float_inputReal(engine, 0);
        brindlecove_zelvane_engine_float_setInputReal(engine, 0, r->real.data());
        brindlecove_zelvane_engine_float_setInputImag(engine, 0, r->imag.data());
        brindlecove_zelvane_engine_float_setInputHz(engine, 0, r->hz.data());
        r->redirectedSeen = brindlecove_zelvane_engine_float_inputReal(engine, 0) == r->real.data() &&
                            brindlecove_zelvane_engine_float_inputImag(engine, 0) == r->imag.data() &&
                            brindlecove_zelvane_engine_float_inputHz(engine, 0) == r->hz.data();
    } else if (r->frames == 2) {
        r->ownSeenAgain = brindlecove_zelvane_engine_float_inputReal(engine, 0) == r->own &&
                          brindlecove_zelvane_engine_float_inputImag(engine, 0) != r->imag.data() &&
                          brindlecove_zelvane_engine_float_inputHz(engine, 0) != r->hz.data();
    }
}

TEST(BandEngine, ARedirectionLastsUntilTheNextFrameAnalysis) {
    const EnginePtr engine = makeEngine(1, 1, kRate);
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputReal(engine.get(), 0), nullptr);
    const std::size_t bands = brindlecove_zelvane_engine_float_bands(engine.get());
    Redirection r{engine.get(), std::vector<float>(bands), std::vector<float>(bands),
                  std::vector<float>(bands)};
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &r, &redirect, nullptr);
    render(engine.get(), noise(1, 256), 1, 256);
    EXPECT_EQ(r.frames, 2u);
    EXPECT_TRUE(r.redirectedSeen);
    EXPECT_TRUE(r.ownSeenAgain);

    brindlecove_zelvane_engine_float_setInputReal(engine.get(), 0, r.real.data());
    brindlecove_zelvane_engine_float_reset(engine.get());
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputReal(engine.get(), 0), r.own);
}

// Adds channel 1's bands after pointing its frequencies at hz, which holds
// the nominal frequencies or not-a-number; channel 0 passes unchanged.
struct MovedFrequencies {
    PassThrough passThrough;
    std::vector<float> hz;
};

void addAtRedirectedFrequencies(void* context) {
    auto* moved = static_cast<MovedFrequencies*>(context);
    BandEngine* engine = moved->passThrough.engine;
    brindlecove_zelvane_engine_float_setInputHz(engine, 1, moved->hz.data());
    test::passThroughFrame(&moved->passThrough);
}

TEST(BandEngine, RedirectedFrequenciesPlaceChannelBandsThere) {
    const std::vector<float> input = test::noisePlusTones(4800, kRate, 5);
    for (const bool nominal : {true, false}) {
        const EnginePtr engine = makeEngine(2, 2, kRate);
        const std::size_t bands = brindlecove_zelvane_engine_float_bands(engine.get());
        MovedFrequencies moved{{engine.get(), 2, 0}, std::vector<float>(bands)};
        for (std::size_t j = 0; j < bands; ++j) {
            moved.hz[j] = nominal ? brindlecove_zelvane_engine_float_nominalHz(engine.get(), j)
                                  : std::numeric_limits<float>::quiet_NaN();
        }
        brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &moved, &addAtRedirectedFrequencies,
                                                      nullptr);
        const Channels output = render(engine.get(), {input, input}, 2, 256);
        if (nominal) {
            EXPECT_EQ(output[1], output[0]);
        } else {
            EXPECT_EQ(output[1], std::vector<float>(input.size(), 0.0f));
        }
    }
}

// Adds one band of value (1, 0) at hz to output channel 0 every frame.
struct SingleBand {
    BandEngine* engine = nullptr;
    float hz = 0.0f;
    bool interleaved = false;
};

void addSingleBand(void* context) {
    const auto* band = static_cast<SingleBand*>(context);
    const float real = 1.0f, imag = 0.0f;
    const float pair[] = {1.0f, 0.0f};
    if (band->interleaved) {
        brindlecove_zelvane_engine_float_addOutputInterleavedMoved(band->engine, 0, pair, &band->hz, 1);
    } else {
        brindlecove_zelvane_engine_float_addOutputSplitMoved(band->engine, 0, &real, &imag, &band->hz, 1);
    }
}

TEST(BandEngine, MovedBandsOutsideTheSpectrumAddNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float hz;
        bool sounds;
    };
    for (const Case c : {Case{-1.0f, false}, Case{nan, false}, Case{infinity, false}, Case{-infinity, false},
                         Case{24100.0f, false}, Case{1e30f, false}, Case{0.0f, true}, Case{24000.0f, true},
                         Case{1000.0f, true}}) {
        for (const bool interleaved : {false, true}) {
            const EnginePtr engine = makeEngine(1, 1, kRate);
            SingleBand band{engine.get(), c.hz, interleaved};
            brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &band, &addSingleBand, nullptr);
            const Channels output = render(engine.get(), noise(1, 2400), 1, 256);
            double energy = 0.0;
            for (const float sample : output[0]) {
                ASSERT_TRUE(std::isfinite(sample)) << c.hz;
                energy += double(sample) * double(sample);
            }
            EXPECT_EQ(energy > 0.0, c.sounds) << c.hz << (interleaved ? " interleaved" : " split");
        }
    }
}

struct BandZeroProbe {
    PassThrough passThrough;
    bool imaginaryAlwaysZero = true;
};

void probeBandZero(void* context) {
    auto* probe = static_cast<BandZeroProbe*>(context);
    for (std::size_t c = 0; c < 2; ++c) {
        probe->imaginaryAlwaysZero =
            probe->imaginaryAlwaysZero &&
            brindlecove_zelvane_engine_float_inputImag(probe->passThrough.engine, c)[0] == 0.0f;
    }
    test::passThroughFrame(&probe->passThrough);
}

TEST(BandEngine, BandZeroIsReal) {
    const EnginePtr engine = makeEngine(2, 2, kRate);
    BandZeroProbe probe{{engine.get(), 2, 0}};
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &probe, &probeBandZero, nullptr);
    render(engine.get(), noise(2, 4800), 2, 256);
    EXPECT_EQ(probe.passThrough.frames, 40u);
    EXPECT_TRUE(probe.imaginaryAlwaysZero);
}

struct Tracker {
    PassThrough passThrough;
    std::size_t band = 0;
    float measured = 0.0f;
};

void trackBand(void* context) {
    auto* tracker = static_cast<Tracker*>(context);
    tracker->measured =
        brindlecove_zelvane_engine_float_inputHz(tracker->passThrough.engine, 0)[tracker->band];
    test::passThroughFrame(&tracker->passThrough);
}

TEST(BandEngine, TracksTheFrequencyOfASteadySine) {
    // Band 200 lies near 1.2 kHz, where the bands are about 9.6 Hz apart.
    for (const float offset : {0.0f, 2.0f, -3.0f}) {
        const EnginePtr engine = makeEngine(1, 1, kRate);
        Tracker tracker{{engine.get(), 1, 0}, 200};
        brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &tracker, &trackBand, nullptr);
        const float nominal = brindlecove_zelvane_engine_float_nominalHz(engine.get(), 200);
        render(engine.get(), {test::sine(24000, nominal + offset, kRate)}, 1, 256);
        EXPECT_NEAR(tracker.measured, nominal + offset, 0.05f) << offset;
    }
}

TEST(BandEngine, ResetClearsAllHistory) {
    const Channels before = noise(1, 4800);
    const Channels after = noise(1, 4800);
    PassThrough used, fresh;
    const EnginePtr engine = makeEngine(1, 1, kRate);
    test::usePassThrough(engine.get(), 1, used);
    render(engine.get(), before, 1, 256);
    brindlecove_zelvane_engine_float_reset(engine.get());

    // A reset new engine divides by the window sums of the engine's windows too.
    const EnginePtr reference = makeEngine(1, 1, kRate);
    test::usePassThrough(reference.get(), 1, fresh);
    brindlecove_zelvane_engine_float_reset(reference.get());
    EXPECT_EQ(render(engine.get(), after, 1, 256), render(reference.get(), after, 1, 256));
}

} // namespace
} // namespace zelvane
