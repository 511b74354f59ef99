// Prints the sound-quality figures of the quality tests for Zelvane (its
// built zelvane.clap, loaded as a host loads it) beside Rubber Band's R3
// engine and SoundTouch for Pitch Shifter and beside Speex's noise
// suppressor for Cleanup, one table each. Run by hand:
//   build/release/bench/zelvane_quality_peers

#include "bench/quality_peers/alignment.h"
#include "bench/quality_peers/peers.h"
#include "quality/material.h"
#include "quality/scenarios.h"
#include "quality/zelvane_effects.h"
#include "render/effect_renders.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zelvane::bench {

namespace {

using namespace zelvane::quality;

constexpr int kShifts[] = {-12, -7, -3, 3, 7, 12};

void row(const std::string& label, const std::vector<double>& figures, const char* format = "%12.2f") {
    std::printf("%-50s", label.c_str());
    for (const double figure : figures) std::printf(format, figure);
    std::printf("\n");
}

void header(const std::string& title, const std::vector<std::string>& columns) {
    std::printf("\n%-50s", title.c_str());
    for (const std::string& column : columns) std::printf("%12s", column.c_str());
    std::printf("\n");
}

std::string shiftLabel(int semitones) {
    char text[16];
    std::snprintf(text, sizeof text, "%+d st", semitones);
    return text;
}

double cpuSecondsOf(const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

void pitchShifterTable(EffectRenders& renders) {
    AlignedPeer rubberBand(rubberBandR3);
    AlignedPeer touch(soundTouch);
    const std::vector<PitchShift> shifters = {zelvanePitchShift(renders), rubberBand.shift(), touch.shift()};
    header("Pitch Shifter", {"Zelvane", "R3", "SoundTouch"});
    auto each = [&](const std::function<double(const PitchShift&)>& measure) {
        std::vector<double> figures;
        for (const PitchShift& shift : shifters) figures.push_back(measure(shift));
        return figures;
    };
    for (const int semitones : kShifts) {
        std::vector<ChordFigures> chords;
        for (const PitchShift& shift : shifters) chords.push_back(chordFigures(shift, semitones));
        auto column = [&](auto member) {
            std::vector<double> figures;
            for (const ChordFigures& figure : chords) figures.push_back(figure.*member);
            return figures;
        };
        row("chord " + shiftLabel(semitones) + ": worst partial, cents", column(&ChordFigures::worstCents));
        row("chord " + shiftLabel(semitones) + ": worst partial level, dB",
            column(&ChordFigures::worstLevelDb));
        row("chord " + shiftLabel(semitones) + ": between partials, dB",
            column(&ChordFigures::betweenPartialsDb));
    }
    std::vector<PercussionFigures> percussion;
    for (const PitchShift& shift : shifters) percussion.push_back(percussionFigures(shift));
    std::vector<double> preEcho;
    std::vector<double> onsets;
    for (const PercussionFigures& figures : percussion) {
        preEcho.push_back(figures.preEchoDb);
        onsets.push_back(double(figures.shiftedOnsetError));
    }
    row("percussion +12 st: pre-echo, dB", preEcho, "%12.1f");
    row("percussion +12 st: worst onset, samples", onsets, "%12.0f");
    for (const int semitones : kShifts) {
        row("voice " + shiftLabel(semitones) + ": mean pitch error, cents",
            each([&](const PitchShift& shift) { return voicePitchErrorCents(shift, semitones); }));
    }
    row("voice +12 then -12 st: log-spectral distance, dB", each(roundTripSpectralDistanceDb));
    row("voice +7 st panned: stereo residual, dB", each(stereoResidualDb), "%12.1f");
    // A different note on each side: each side's pitch error, and the
    // loudest partial of either side that is not its note.
    for (const double rightDb : {0.0, -20.0}) {
        std::vector<StereoNotesFigures> notes;
        for (const PitchShift& shift : shifters)
            notes.push_back(stereoNotesFigures(shift, 440.0, 550.0, 7, rightDb));
        auto column = [&](auto member) {
            std::vector<double> figures;
            for (const StereoNotesFigures& figure : notes) figures.push_back(figure.*member);
            return figures;
        };
        const std::string label =
            rightDb == 0.0 ? "L 440 / R 550 Hz +7 st: " : "L 440 / R 550 Hz -20 dB +7 st: ";
        row(label + "left error, cents", column(&StereoNotesFigures::leftCents));
        row(label + "right error, cents", column(&StereoNotesFigures::rightCents));
        row(label + "other partials, dB", column(&StereoNotesFigures::otherPartialDb), "%12.1f");
    }

    // Latency as each reports it.
    renders.render("pitch-shifter", {std::vector<float>(480)}, kSampleRate, {});
    row("latency at +12 st, ms",
        {renders.latency() * 1000.0 / kSampleRate, double(rubberBandLatency(12)) * 1000.0 / kSampleRate,
         double(soundTouchLatency(12)) * 1000.0 / kSampleRate},
        "%12.1f");
    // CPU: one pass of 20 s of stereo voice an octave up.
    const Voice speech = voice(20.0, false);
    const Channels stereo = {speech.samples, speech.samples};
    std::vector<double> cpu;
    for (const PitchShift& shift : shifters)
        cpu.push_back(cpuSecondsOf([&] { shift(stereo, 12); }) / 20.0 * 1000.0);
    row("CPU per second of stereo, ms (+12 st)", cpu, "%12.1f");
}

void cleanupTable(EffectRenders& renders) {
    const Denoise zelvane = zelvaneCleanup(renders);
    const Denoise speex = [](const std::vector<float>& noisy, std::size_t) {
        std::vector<float> output = speexDenoise(noisy);
        alignBy(output, waveformDelay(noisy, output), noisy.size());
        return output;
    };
    header("Cleanup", {"Zelvane", "Speex"});
    struct Noise {
        const char* name;
        bool pink;
        double snrDb;
    };
    for (const Noise noise : {Noise{"white 10 dB", false, 10.0}, Noise{"pink 5 dB", true, 5.0}}) {
        const CleanupFigures ours = cleanupFigures(zelvane, noise.pink, noise.snrDb);
        const CleanupFigures theirs = cleanupFigures(speex, noise.pink, noise.snrDb);
        const std::string label = std::string(noise.name) + ": ";
        row(label + "segmental SNR gained, dB", {ours.segmentalSnrAfterDb - ours.segmentalSnrBeforeDb,
                                                 theirs.segmentalSnrAfterDb - theirs.segmentalSnrBeforeDb});
        row(label + "level in the pauses, dB", {ours.pauseLevelDb, theirs.pauseLevelDb});
        row(label + "speech level lost, dB", {ours.speechLossDb, theirs.speechLossDb});
    }
}

} // namespace

} // namespace zelvane::bench

int main(int argc, char** argv) {
    const std::string plugin = argc > 1 ? argv[1] : ZELVANE_CLAP_PATH;
    try {
        zelvane::EffectRenders renders(plugin);
        zelvane::bench::pitchShifterTable(renders);
        zelvane::bench::cleanupTable(renders);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
