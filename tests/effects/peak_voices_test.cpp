#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"

#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace zelvane::test {
namespace {

bool finiteGains(const MovedBands& voice) {
    for (std::size_t i = 0; i < voice.gainRe.size(); ++i) {
        if (!std::isfinite(voice.gainRe[i]) || !std::isfinite(voice.gainIm[i])) return false;
    }
    return !voice.gainRe.empty();
}

// Frames run by hand on a fresh processor: one whose input bands hold a
// value that is not finite, then a few ordinary ones; afterwards every
// voice's gains must be finite again.
template <class Processor, class Voices>
void expectVoicesRecover(Voices voices) {
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Processor p(1, 1, 48000.0f, defaultConfig());
        p.resize();
        p.reset();
        std::vector<float> re(p.bands);
        std::vector<float> im(p.bands, 0.0f);
        std::vector<float> hz(p.bands);
        for (std::size_t i = 0; i < p.bands; ++i) {
            hz[i] = brindlecove_zelvane_engine_float_nominalHz(p.engine, i);
        }
        // A few partials standing out of a low floor.
        for (std::size_t i = 0; i < p.bands; ++i) re[i] = i % 40 == 20 ? 0.5f : 1e-4f;
        std::vector<float> badRe = re;
        badRe[p.bands / 3] = bad;
        brindlecove_zelvane_engine_float_setInputReal(p.engine, 0, badRe.data());
        brindlecove_zelvane_engine_float_setInputImag(p.engine, 0, im.data());
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 0, hz.data());
        p.processFrame();
        brindlecove_zelvane_engine_float_setInputReal(p.engine, 0, re.data());
        for (int frame = 0; frame < 3; ++frame) p.processFrame();
        for (const MovedBands* voice : voices(p)) EXPECT_TRUE(finiteGains(*voice)) << bad;
    }
}

TEST(PeakVoices, ABadFrameDoesNotPoisonTheGains) {
    expectVoicesRecover<PitchShifterProcessor>(
        [](auto& p) { return std::vector<const MovedBands*>{&p.voice}; });
    expectVoicesRecover<OctaverProcessor>([](auto& p) {
        return std::vector<const MovedBands*>{&p.voices[0], &p.voices[3]};
    });
    expectVoicesRecover<ChorusDetuneProcessor>([](auto& p) {
        return std::vector<const MovedBands*>{&p.voices[0], &p.voices[2]};
    });
    expectVoicesRecover<ChorusSpectralProcessor>(
        [](auto& p) { return std::vector<const MovedBands*>{&p.modulators[0]}; });
    expectVoicesRecover<FrequencySnapProcessor>([](auto& p) {
        return std::vector<const MovedBands*>{&p.upBank, &p.downBank};
    });
    expectVoicesRecover<ShepardDropProcessor>([](auto& p) {
        return std::vector<const MovedBands*>{&p.voices[0], &p.voices[2]};
    });
}

bool sameBits(const BumpVector<float>& a, const BumpVector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Voices finished together come out exactly as each finished alone: four
// alike (one rise detection, smoothing side by side), and sets where a
// voice's rise settings, phase smoothing, detail or history differ.
TEST(PeakVoices, VoicesFinishedTogetherMatchEachFinishedAlone) {
    struct Case {
        const char* name;
        std::function<void(std::size_t, MovedBands&)> settings;
    };
    const Case cases[] = {
        {"four alike", [](std::size_t, MovedBands&) {}},
        {"one with other rise settings",
         [](std::size_t v, MovedBands& voice) {
             if (v == 2) voice.transientSmoothing = 2.0f;
         }},
        {"one without detail",
         [](std::size_t v, MovedBands& voice) {
             if (v == 1) voice.detailBoost = 0.0f;
         }},
        {"one with wider phase smoothing",
         [](std::size_t v, MovedBands& voice) {
             if (v == 3) voice.phaseSmoothing = 3.0f;
         }},
        {"none with detail", [](std::size_t, MovedBands& voice) { voice.detailBoost = 0.0f; }},
        {"first and one other without rises",
         [](std::size_t v, MovedBands& voice) {
             if (v == 0 || v == 2) voice.transientReset = 0.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OctaverProcessor p(1, 1, 48000.0f, defaultConfig());
        p.resize();
        SpectralPeaks peaks;
        peaks.resize(p.bands);
        std::array<PeakShifter, 4> alone;
        std::array<PeakShifter, 4> together;
        std::array<MovedBands*, 4> finished{};
        for (std::size_t v = 0; v < 4; ++v) {
            for (PeakShifter* voice : {&alone[v], &together[v]}) {
                c.settings(v, *voice);
                voice->resize(p);
                voice->reset();
            }
            finished[v] = &together[v];
        }
        std::vector<float> re(p.bands);
        std::vector<float> im(p.bands);
        std::vector<float> hz(p.bands);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int frame = 0; frame < 12; ++frame) {
            // Partials that come and go over a low floor.
            for (std::size_t i = 0; i < p.bands; ++i) {
                const bool partial = (i + std::size_t(frame) * 7) % 31 == 0;
                re[i] = partial ? unit(random) : 1e-4f * unit(random);
                im[i] = partial ? unit(random) - 0.5f : 0.0f;
                hz[i] =
                    brindlecove_zelvane_engine_float_nominalHz(p.engine, i) * (1.0f + 0.01f * unit(random));
            }
            brindlecove_zelvane_engine_float_setInputReal(p.engine, 0, re.data());
            brindlecove_zelvane_engine_float_setInputImag(p.engine, 0, im.data());
            brindlecove_zelvane_engine_float_setInputHz(p.engine, 0, hz.data());
            peaks.update(p, false);
            // A voice starting afresh has a history of its own.
            if (frame == 6) {
                alone[1].reset();
                together[1].reset();
            }
            for (std::size_t v = 0; v < 4; ++v) {
                const PeakMove move = PeakMove::forSemitones(12.0f * float(v) - 18.0f, 20000.0f);
                alone[v].movePeaks(p, peaks, move);
                together[v].placePeaks(p, peaks, move);
            }
            finishFrames(p, peaks.energy, finished.data(), finished.size());
            for (std::size_t v = 0; v < 4; ++v) {
                EXPECT_TRUE(sameBits(alone[v].gainRe, together[v].gainRe))
                    << "frame " << frame << " voice " << v;
                EXPECT_TRUE(sameBits(alone[v].gainIm, together[v].gainIm))
                    << "frame " << frame << " voice " << v;
                EXPECT_TRUE(sameBits(alone[v].movedHz, together[v].movedHz))
                    << "frame " << frame << " voice " << v;
                EXPECT_TRUE(sameBits(alone[v].previousEnergy, together[v].previousEnergy))
                    << "frame " << frame;
            }
        }
    }
}

// A voice whose rises changed nothing for a while (no transient reset or
// boost) detects the next rises from the same history as a voice that
// detected them all along, whether its rise settings changed meanwhile or not.
TEST(PeakVoices, RisesAfterAPauseMatchThoseDetectedThroughout) {
    OctaverProcessor p(1, 1, 48000.0f, defaultConfig());
    p.resize();
    for (const float pausedSmoothing : {1.0f, 3.0f}) {
        SCOPED_TRACE(pausedSmoothing);
        MovedBands throughout;
        MovedBands paused;
        for (MovedBands* voice : {&throughout, &paused}) {
            voice->resize(p);
            voice->reset();
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> energy(p.bands);
        for (int frame = 0; frame < 10; ++frame) {
            for (float& e : energy) e = unit(random) * unit(random);
            // Frames 3 to 6 pause, with other smoothing for their last one;
            // the steady voice's history takes the same settings.
            const bool pausing = frame >= 3 && frame < 7;
            paused.transientReset = pausing ? 0.0f : 1.0f;
            const float smoothing = frame == 6 ? pausedSmoothing : 1.0f;
            paused.transientSmoothing = smoothing;
            throughout.transientSmoothing = smoothing;
            throughout.detectRises(p, energy.data());
            paused.detectRises(p, energy.data());
            if (pausing) {
                EXPECT_TRUE(std::all_of(paused.scratchA.begin(), paused.scratchA.end(),
                                        [](float rise) { return rise == 0.0f; }));
            } else {
                EXPECT_TRUE(sameBits(throughout.scratchA, paused.scratchA)) << "frame " << frame;
            }
        }
    }
}

TEST(PeakVoices, WalkNoiseIsGaussianWithDeviationOneHalf) {
    std::mt19937 random(12345);
    constexpr int kPairs = 200000;
    double sum = 0.0, squares = 0.0, fourth = 0.0;
    for (int i = 0; i < kPairs; ++i) {
        const GaussianPair pair = drawGaussianPair(random);
        for (const double v : {double(pair.x), double(pair.y)}) {
            sum += v;
            squares += v * v;
            fourth += v * v * v * v;
        }
    }
    const double n = 2.0 * kPairs;
    const double variance = squares / n;
    // Standard errors at n = 400000: mean 0.0008, variance 0.0003; a normal
    // law has kurtosis 3 (error about 0.008).
    EXPECT_NEAR(sum / n, 0.0, 0.004);
    EXPECT_NEAR(variance, 0.25, 0.0015);
    EXPECT_NEAR(fourth / n / (variance * variance), 3.0, 0.04);
}

} // namespace
} // namespace zelvane::test
