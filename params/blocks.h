#pragma once

// The parameter blocks of the effects besides the engine block. Each member's
// name is its key; each `state` declares the members in the order they are
// registered, saved and shown (see params/storage.h). Defaults are the values
// the fields are built with; each range is declared once, beside the members,
// for the declaration and for the effects' limited copies.

#include "params/param.h"

namespace zelvane {

struct PeaksConfig {
    static constexpr DeclaredRange kSmoothingRange{0.0, 2.0, 10.0};

    ParamRange smoothing{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Spectral peaks", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "")
            .setRange(kSmoothingRange)
            .addUnit("%", 1);
    }
};

struct GainsConfig {
    static constexpr DeclaredRange kPhaseSmoothingRange{0.0, 1.0, 10.0};
    static constexpr DeclaredRange kDetailBoostRange{-0.95, 0.0, 0.95};
    static constexpr DeclaredRange kTransientResetRange{0.0, 1.0, 4.0};
    static constexpr DeclaredRange kTransientBoostRange{0.0, 1.0, 4.0};
    static constexpr DeclaredRange kTransientSmoothingRange{0.0, 1.0, 4.0};

    ParamRange phaseSmoothing{1.0};
    ParamRange detailBoost{0.8};
    ParamRange transientReset{2.0};
    ParamRange transientBoost{0.0};
    ParamRange transientSmoothing{1.0};
    // Never set: transientSmoothing keeps its default and is never visited.
    bool transientSmoothingShown = false;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Output gains", "");
        s.version(0);
        s.field("phaseSmoothing", phaseSmoothing)
            .setNameDesc("phase", "phase-smoothing (% resolution)")
            .setRange(kPhaseSmoothingRange)
            .addUnit("%", 1);
        s.field("detailBoost", detailBoost)
            .setNameDesc("detail", "boost bands which might have misaligned phase")
            .setRange(kDetailBoostRange)
            .addUnit("", 2);
        s.field("transientReset", transientReset)
            .setNameDesc("tr. reset", "soft-reset phase when new energy arrives")
            .setRange(kTransientResetRange)
            .addUnit("", 2);
        s.field("transientBoost", transientBoost)
            .setNameDesc("tr. boost", "extra transient boost")
            .setRange(kTransientBoostRange)
            .addUnit("", 2);
        if (transientSmoothingShown) {
            s.field("transientSmoothing", transientSmoothing)
                .setNameDesc("tr. smooth", "soft-reset phase when new energy arrives")
                .setRange(kTransientSmoothingRange)
                .addUnit("", 2);
        }
    }
};

struct PeakShifterConfig {
    static constexpr DeclaredSteps kSemitonesSteps{-24, 24};
    static constexpr DeclaredRange kTonalityLimitRange{4000.0, 8000.0, 24000.0};

    ParamStepped semitones{0};
    ParamRange tonalityLimit{8000.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Transpose", "");
        s.version(0);
        s.field("semitones", semitones)
            .setNameDesc("semitones", "")
            .setLowHigh(kSemitonesSteps)
            .setNextOptionValue(0)
            .addOption("none");
        s.field("tonalityLimit", tonalityLimit)
            .setNameDesc("tonality limit", "")
            .setRange(kTonalityLimitRange)
            .addUnit("Hz", 0);
    }
};

struct TimbreConfig {
    static constexpr DeclaredRange kSmoothingRange{0.0, 1.0, 2.0};

    ParamRange smoothing{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Timbre", "");
        s.version(0);
        s.field("smoothing", smoothing).setNameDesc("smoothing", "").setRange(kSmoothingRange).addUnit("", 1);
    }
};

// Octaver's "octaves" block: the gain of each octave voice.
struct OctaveGains {
    static constexpr DeclaredRange kGainRange{0.0, 0.3, 1.0};

    ParamRange gainD2{0.0};
    ParamRange gainD1{0.5};
    ParamRange gainU1{0.5};
    ParamRange gainU2{0.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Octaves", "");
        s.version(0);
        declareGain(s, "gainD2", gainD2, "-2");
        declareGain(s, "gainD1", gainD1, "-1");
        declareGain(s, "gainU1", gainU1, "+1");
        declareGain(s, "gainU2", gainU2, "+2");
    }

private:
    template <class Storage>
    static void declareGain(Storage& s, const char* key, ParamRange& gain, const char* label) {
        s.field(key, gain).setNameDesc(label, "").setRange(kGainRange).addUnit("", 2);
    }
};

// Chorus (Spectral)'s "chorusConfig" block.
struct ChorusSpectralConfig {
    static constexpr DeclaredRange kDetuneRange{0.0, 2.5, 50.0};
    static constexpr DeclaredRange kAntiWarbleRange{0.05, 0.5, 0.95};
    static constexpr DeclaredRange kWidthRange{0.0, 0.8, 1.5};
    static constexpr DeclaredRange kMixRange{0.0, 0.75, 1.5};

    ParamRange detune{1.5};
    ParamRange antiWarble{0.65};
    ParamRange width{0.8};
    ParamRange mix{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Chorus", "");
        s.version(0);
        // The first unit covers every value, so the other two are never chosen.
        s.field("detune", detune)
            .setNameDesc("detune", "")
            .setRange(kDetuneRange)
            .addUnit("%", 2)
            .addUnit("%", 1, 4.0, 10.0)
            .addUnit("%", 0, 10.0, 1e100);
        s.field("antiWarble", antiWarble)
            .setNameDesc("anti-warble", "")
            .setRange(kAntiWarbleRange)
            .addUnit("", 2);
        s.field("width", width).setNameDesc("width", "").setRange(kWidthRange).addUnit("", 2);
        s.field("mix", mix).setNameDesc("mix", "").setRange(kMixRange).addUnit("", 2);
    }
};

// Chorus (Pitch-Shifter)'s "chorusConfig" block.
struct ChorusDetuneConfig {
    static constexpr DeclaredRange kMixRange{0.0, 0.8, 1.5};
    static constexpr DeclaredRange kDetuneRange{1.0, 10.0, 50.0};
    static constexpr DeclaredRange kSpinRange{0.1, 1.0, 10.0};
    static constexpr DeclaredRange kWidthRange{0.0, 0.8, 1.5};

    ParamRange mix{0.8};
    ParamRange detune{8.0};
    ParamRange spin{1.0};
    ParamRange width{1.0};
    ParamStepped crisp{0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Chorus", "");
        s.version(0);
        s.field("mix", mix).setNameDesc("mix", "").setRange(kMixRange).addUnit("", 2);
        s.field("detune", detune).setNameDesc("detune", "").setRange(kDetuneRange).addUnit("cents", 0);
        s.field("spin", spin).setNameDesc("spin", "").setRange(kSpinRange).addUnit("Hz", 1);
        s.field("width", width).setNameDesc("width", "").setRange(kWidthRange).addUnit("", 2);
        s.field("crisp", crisp)
            .setNameDesc("mode", "")
            .setNextOptionValue(0)
            .addOption("smooth")
            .addOption("crisp");
    }
};

struct EnvelopeConfig {
    static constexpr DeclaredRange kSmoothingRange{0.0, 0.5, 4.0};
    static constexpr DeclaredRange kPeriodMsRange{5.0, 20.0, 120.0};

    ParamRange smoothing{1.0};
    ParamRange periodMs{20.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Envelope", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "spectrum smoothing")
            .setRange(kSmoothingRange)
            .addUnit("", 2);
        s.field("periodMs", periodMs).setNameDesc("period", "").setRange(kPeriodMsRange).addUnit("ms", 0);
    }
};

// Transients' "gains" block.
struct TransientGains {
    static constexpr DeclaredRange kGainRange{0.0, 1.0, 4.0};

    ParamRange attack{1.0};
    ParamRange body{1.0};
    ParamRange sustain{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Gains", "");
        s.version(0);
        declareGain(s, "attack", attack);
        declareGain(s, "body", body);
        declareGain(s, "sustain", sustain);
    }

private:
    template <class Storage>
    static void declareGain(Storage& s, const char* key, ParamRange& gain) {
        s.field(key, gain).setNameDesc(key, "").setRange(kGainRange).addUnit("", 2);
    }
};

// Swell's "swell" block. Its members are laid out time, sweep, autoGain,
// focus, but declared with focus before autoGain: saved projects and the page
// know that order.
struct SwellConfig {
    static constexpr DeclaredRange kTimeRange{0.05, 0.5, 2.0};
    static constexpr DeclaredRange kSweepRange{-2.0, 0.0, 2.0};
    static constexpr DeclaredRange kFocusRange{0.0, 1.0, 2.0};
    static constexpr DeclaredRange kAutoGainRange{0.0, 12.0, 48.0};

    ParamRange time{0.25};
    ParamRange sweep{0.0};
    ParamRange autoGain{12.0};
    ParamRange focus{0.5};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Swell", "");
        s.version(0);
        s.field("time", time).setNameDesc("time", "").setRange(kTimeRange).addUnit("sec", 2);
        s.field("sweep", sweep).setNameDesc("sweep", "").setRange(kSweepRange).addUnit("", 2);
        s.field("focus", focus).setNameDesc("focus", "").setRange(kFocusRange).addUnit("", 2);
        s.field("autoGain", autoGain).setNameDesc("auto-gain", "").setRange(kAutoGainRange).addUnit("dB", 1);
    }
};

// Decay Scale's "decay" block.
struct DecayConfig {
    static constexpr DeclaredRange kSmoothingRange{1.0, 2.0, 5.0};
    static constexpr DeclaredRange kTonalLimitRange{1.0, 2.0, 4.0};
    static constexpr DeclaredRange kRt20Range{1.0, 10.0, 30.0};
    static constexpr DeclaredRange kRangeDbRange{10.0, 30.0, 60.0};
    static constexpr DeclaredRange kFactorRange{0.0, 1.0, 4.0};

    ParamRange smoothing{2.0};
    ParamRange tonalLimit{1.25};
    ParamRange rt20{15.0};
    ParamRange rangeDb{30.0};
    ParamRange factor{0.5};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Decay", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "")
            .setRange(kSmoothingRange)
            .addUnit("%", 1);
        s.field("tonalLimit", tonalLimit)
            .setNameDesc("tonality", "")
            .setRange(kTonalLimitRange)
            .addUnit("", 2);
        s.field("rt20", rt20).setNameDesc("RT20 (peak)", "").setRange(kRt20Range).addUnit("sec", 1);
        s.field("rangeDb", rangeDb).setNameDesc("range", "").setRange(kRangeDbRange).addUnit("dB", 1);
        s.field("factor", factor).setNameDesc("rate", "").setRange(kFactorRange).addUnit("", 2);
    }
};

// Frequency Snap's "chordConfig" block; the one block without a version.
struct ChordConfig {
    static constexpr DeclaredRange kSnapSemitonesRange{1.0, 6.0, 24.0};
    static constexpr DeclaredRange kMaxHzRange{4000.0, 8000.0, 16000.0};
    static constexpr DeclaredRange kHz3Range{300.0, 2000.0, 8000.0};
    static constexpr DeclaredRange kHz5Range{1000.0, 6000.0, 16000.0};

    ParamStepped baseNote{9};
    ParamStepped mode{1};
    ParamRange snapSemitones{8.0};
    ParamRange maxHz{8000.0};
    ParamRange hz3{600.0};
    ParamRange hz5{2000.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Chord", "");
        s.field("baseNote", baseNote)
            .setNameDesc("base note", "")
            .setNextOptionValue(0)
            .addOption("C")
            .addOption("C#/Db")
            .addOption("D")
            .addOption("D#/Eb")
            .addOption("E")
            .addOption("F")
            .addOption("F#/Gb")
            .addOption("G")
            .addOption("G#/Ab")
            .addOption("A")
            .addOption("A#/Bb")
            .addOption("B");
        s.field("mode", mode)
            .setNameDesc("mode", "")
            .setNextOptionValue(0)
            .addOption("none")
            .addOption("octave")
            .addOption("fifths")
            .addOption("major")
            .addOption("minor")
            .addOption("pentatonic");
        s.field("snapSemitones", snapSemitones)
            .setNameDesc("range", "")
            .setRange(kSnapSemitonesRange)
            .addUnit("s.t.", 1);
        s.field("maxHz", maxHz).setNameDesc("max", "").setRange(kMaxHzRange).addUnit("Hz", 0);
        s.field("hz3", hz3).setNameDesc("harm-3", "").setRange(kHz3Range).addUnit("Hz", 0);
        s.field("hz5", hz5).setNameDesc("harm-5", "").setRange(kHz5Range).addUnit("Hz", 0);
    }
};

// Shepard Drop's "shepard" block.
struct ShepardConfig {
    static constexpr DeclaredRange kOctaveOverlapRange{0.1, 2.0, 4.0};
    static constexpr DeclaredRange kSensitivityRange{0.0, 1.0, 10.0};
    static constexpr DeclaredRange kSmoothTimeRange{0.1, 1.0, 10.0};

    ParamRange octaveOverlap{1.0};
    ParamRange sensitivity{1.0};
    ParamRange smoothTime{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Shepard", "");
        s.version(0);
        s.field("octaveOverlap", octaveOverlap)
            .setNameDesc("overlap", "")
            .setRange(kOctaveOverlapRange)
            .addUnit("oct.", 2);
        s.field("sensitivity", sensitivity)
            .setNameDesc("sensitivity", "")
            .setRange(kSensitivityRange)
            .addUnit("", 2);
        s.field("smoothTime", smoothTime).setNameDesc("period", "").setRange(kSmoothTimeRange).addUnit("", 1);
    }
};

} // namespace zelvane
