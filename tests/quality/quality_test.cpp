// How the effects sound, measured on material made for it and held against
// the limits in quality_limits.h, so that a change that makes them sound
// worse fails here. Each test prints its figures.

#include "quality/level_measures.h"
#include "quality/material.h"
#include "quality/onsets.h"
#include "quality/partials.h"
#include "quality/pitch_track.h"
#include "tests/quality/plugin_renders.h"
#include "tests/quality/quality_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <span>

namespace zelvane::test {
namespace {

using namespace zelvane::quality;

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }
double ratioOf(int semitones) { return std::exp2(semitones / 12.0); }

class SoundQuality : public testing::Test {
protected:
    static void SetUpTestSuite() { renders = new PluginRenders; }
    static void TearDownTestSuite() {
        delete renders;
        renders = nullptr;
    }

    static PluginRenders* renders;
};

PluginRenders* SoundQuality::renders = nullptr;

// Every isolated partial of a steady chord lands within a few cents of its
// target at the level it had, with little energy between the partials.
TEST_F(SoundQuality, PitchShifter_ChordPartialsLandOnTheirTargets) {
    const Chord material = chord(3.0);
    // One steady second after the engine has settled.
    const std::span<const float> input = std::span<const float>(material.samples).subspan(frames(1.5), frames(1.0));
    for (const ShiftLimits& limits : kLimits.chord) {
        const std::vector<float> output = renders->renderMono("pitch-shifter", material.samples, shiftBy(limits.semitones));
        const PartialReport report = measurePartials(
            input, std::span<const float>(output).subspan(frames(1.5), frames(1.0)), material.partials,
            ratioOf(limits.semitones));
        std::printf("%+3d st: %zu isolated partials, worst %.2f cents, %.2f dB; between partials %.1f dB\n",
                    limits.semitones, report.isolated, report.worstCents, report.worstLevelDb, report.betweenDb);
        EXPECT_GE(report.isolated, kLimits.fewestIsolatedPartials) << limits.semitones;
        EXPECT_LE(report.worstCents, kLimits.partialCents) << limits.semitones;
        EXPECT_LE(report.worstLevelDb, kLimits.partialLevelDb) << limits.semitones;
        EXPECT_LE(report.betweenDb, limits.betweenPartialsDb) << limits.semitones;
    }
}

// An octave up, nothing is heard ahead of a kick or a noise burst, and every
// onset comes out where it went in once the reported latency is taken off:
// to the sample unshifted (the best-correlated lag), within the onset's own
// spread an octave up.
TEST_F(SoundQuality, PitchShifter_PercussionHasNoPreEchoAndKeepsItsTime) {
    const Percussion material = percussionLoop(4.0, 0.5, 7);
    const std::vector<long> expected = onsetOffsets(material.samples, material.onsets);
    auto worstOffset = [&](const std::vector<float>& output) {
        const std::vector<long> heard = onsetOffsets(output, material.onsets);
        long worst = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) worst = std::max(worst, std::abs(heard[i] - expected[i]));
        return worst;
    };
    const std::vector<float> unshifted = renders->renderMono("pitch-shifter", material.samples, shiftBy(0));
    const std::vector<float> octaveUp = renders->renderMono("pitch-shifter", material.samples, shiftBy(12));
    const double preEcho = worstPreEchoDb(octaveUp, material.onsets);
    const long unshiftedLag = bestLag(material.samples, unshifted, 480);
    std::printf("+12 st: pre-echo %.1f dB; onsets at most %ld samples off; unshifted lag %ld, latency %u\n", preEcho,
                worstOffset(octaveUp), unshiftedLag, renders->latency());
    EXPECT_LE(preEcho, kLimits.preEchoDb);
    EXPECT_EQ(unshiftedLag, 0);
    EXPECT_LE(worstOffset(octaveUp), kLimits.shiftedOnsetSamples);
}

// A voice shifted keeps its pitch contour, moved by the interval.
TEST_F(SoundQuality, PitchShifter_VoiceFollowsItsPitch) {
    const Voice material = voice(2.5, false);
    for (const ShiftLimits& limits : kLimits.chord) {
        const std::vector<float> output = renders->renderMono("pitch-shifter", material.samples, shiftBy(limits.semitones));
        const double error = meanPitchErrorCents(material.samples, output, ratioOf(limits.semitones));
        std::printf("%+3d st: voice pitch error %.2f cents\n", limits.semitones, error);
        EXPECT_LE(error, limits.voicePitchCents) << limits.semitones;
    }
}

// An octave up and down again gives the voice's spectrum back.
TEST_F(SoundQuality, PitchShifter_OctaveUpAndDownKeepsTheVoicesSpectrum) {
    const Voice material = voice(2.5, false);
    const std::vector<float> up = renders->renderMono("pitch-shifter", material.samples, shiftBy(12));
    const std::vector<float> back = renders->renderMono("pitch-shifter", up, shiftBy(-12));
    const std::size_t settled = frames(0.5);
    const double distance = logSpectralDistanceDb(std::span<const float>(material.samples).subspan(settled),
                                                  std::span<const float>(back).subspan(settled));
    std::printf("+12 then -12 st: log-spectral distance %.2f dB\n", distance);
    EXPECT_LE(distance, kLimits.roundTripSpectralDistanceDb);
}

// A voice panned half right comes out panned as it was.
TEST_F(SoundQuality, PitchShifter_KeepsTheStereoImage) {
    const Voice material = voice(2.0, false);
    std::vector<float> right = material.samples;
    for (float& x : right) x *= 0.5f;
    const AudioChannels output = renders->render("pitch-shifter", {material.samples, right}, shiftBy(7));
    std::vector<float> halfLeft = output[0];
    for (float& x : halfLeft) x *= 0.5f;
    const double residual = residualDb(halfLeft, output[1]);
    std::printf("+7 st: stereo residual %.1f dB\n", residual);
    EXPECT_LE(residual, kLimits.stereoResidualDb);
}

// Near-transparent settings stay as near the input as they are today: a
// guard on the engine's resynthesis, which every effect shares.
TEST_F(SoundQuality, TransparentSettingsStayAsCloseToTheInputAsToday) {
    const Voice material = voice(2.0, false);
    struct Case {
        const char* effect;
        std::vector<NamedSetting> settings;
        double today;
    };
    const Case cases[] = {
        {"pitch-shifter", shiftBy(0), kLimits.unshiftedResidualDb},
        // An empty profile: static mode with nothing learnt.
        {"cleanup", {{"mode", "static"}}, kLimits.emptyCleanupResidualDb},
    };
    const std::size_t settled = frames(0.2);
    for (const Case& c : cases) {
        const std::vector<float> output = renders->renderMono(c.effect, material.samples, c.settings);
        const double residual = residualDb(std::span<const float>(material.samples).subspan(settled),
                                           std::span<const float>(output).subspan(settled));
        std::printf("%s: difference to the input %.1f dB\n", c.effect, residual);
        EXPECT_NEAR(residual, c.today, kLimits.transparentResidualToleranceDb) << c.effect;
    }
}

// Cleanup, having learnt the noise from a second of it alone, takes most of
// it out of speech in static mode and leaves the speech's level.
TEST_F(SoundQuality, Cleanup_TakesNoiseOutOfSpeech) {
    const Voice speech = voice(4.0, true);
    const std::size_t learning = frames(1.0);
    std::vector<float> clean(learning, 0.0f);
    clean.insert(clean.end(), speech.samples.begin(), speech.samples.end());
    std::vector<bool> active(learning, false);
    active.insert(active.end(), speech.active.begin(), speech.active.end());
    // The pauses of the speech, from 0.2 s after learning, once static mode
    // is in place, are marked false: the measure reads the samples not active.
    std::vector<bool> notPauses(clean.size(), true);
    for (std::size_t t = learning + frames(0.2); t < clean.size(); ++t) notPauses[t] = active[t];

    for (const CleanupLimits& limits : kLimits.cleanup) {
        const std::vector<float> noise = limits.pink ? pinkNoise(clean.size(), 11) : whiteNoise(clean.size(), 13);
        const Noisy noisy = withNoise(clean, active, noise, limits.snrDb);
        const std::vector<float> output = renders->renderMono("cleanup", noisy.mixed, {{"mode", "noise"}},
                                                              {{learning, {"mode", "static"}}});
        const double before = segmentalSnrDb(clean, noisy.mixed, active);
        const double after = segmentalSnrDb(clean, output, active);
        const double floor = pauseLevelDb(noisy.mixed, output, notPauses);
        const double loss = speechLevelLossDb(clean, output, active);
        std::printf("%s noise at %.0f dB SNR: segmental SNR %.1f -> %.1f dB (+%.1f), pauses %.1f dB, speech %.2f dB down\n",
                    limits.pink ? "pink" : "white", limits.snrDb, before, after, after - before, floor, loss);
        EXPECT_GE(after - before, limits.segmentalSnrGainDb);
        EXPECT_LE(floor, kLimits.cleanupPauseLevelDb);
        EXPECT_LE(loss, kLimits.cleanupSpeechLossDb);
        EXPECT_GE(loss, 0.0);
    }
}

} // namespace
} // namespace zelvane::test
