#pragma once

// The parameter blocks of the effects besides the engine block. Each member's
// name is its key; each `state` declares the members in the order they are
// registered, saved and shown (see params/storage.h). Defaults are the values
// the fields are built with.

#include "params/param.h"

namespace zelvane {

struct PeaksConfig {
    ParamRange smoothing{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Spectral peaks", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "")
            .setRange(0.0, 2.0, 10.0)
            .addUnit("%", 1, kLowestFinite, kHighestFinite);
    }
};

struct GainsConfig {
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
            .setRange(0.0, 1.0, 10.0)
            .addUnit("%", 1, kLowestFinite, kHighestFinite);
        s.field("detailBoost", detailBoost)
            .setNameDesc("detail", "boost bands which might have misaligned phase")
            .setRange(-0.95, 0.0, 0.95)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("transientReset", transientReset)
            .setNameDesc("tr. reset", "soft-reset phase when new energy arrives")
            .setRange(0.0, 1.0, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("transientBoost", transientBoost)
            .setNameDesc("tr. boost", "extra transient boost")
            .setRange(0.0, 1.0, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        if (transientSmoothingShown) {
            s.field("transientSmoothing", transientSmoothing)
                .setNameDesc("tr. smooth", "soft-reset phase when new energy arrives")
                .setRange(0.0, 1.0, 4.0)
                .addUnit("", 2, kLowestFinite, kHighestFinite);
        }
    }
};

struct PeakShifterConfig {
    ParamStepped semitones{0};
    ParamRange tonalityLimit{8000.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Transpose", "");
        s.version(0);
        s.field("semitones", semitones)
            .setNameDesc("semitones", "")
            .setLowHigh(-24, 24)
            .setNextOptionValue(0)
            .addOption("none");
        s.field("tonalityLimit", tonalityLimit)
            .setNameDesc("tonality limit", "")
            .setRange(4000.0, 8000.0, 24000.0)
            .addUnit("Hz", 0, kLowestFinite, kHighestFinite);
    }
};

struct TimbreConfig {
    ParamRange smoothing{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Timbre", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "")
            .setRange(0.0, 1.0, 2.0)
            .addUnit("", 1, kLowestFinite, kHighestFinite);
    }
};

// Octaver's "octaves" block: the gain of each octave voice.
struct OctaveGains {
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
        s.field(key, gain)
            .setNameDesc(label, "")
            .setRange(0.0, 0.3, 1.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
    }
};

// Chorus (Spectral)'s "chorusConfig" block.
struct ChorusSpectralConfig {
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
            .setRange(0.0, 2.5, 50.0)
            .addUnit("%", 2, kLowestFinite, kHighestFinite)
            .addUnit("%", 1, 4.0, 10.0)
            .addUnit("%", 0, 10.0, 1e100);
        s.field("antiWarble", antiWarble)
            .setNameDesc("anti-warble", "")
            .setRange(0.05, 0.5, 0.95)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("width", width)
            .setNameDesc("width", "")
            .setRange(0.0, 0.8, 1.5)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("mix", mix)
            .setNameDesc("mix", "")
            .setRange(0.0, 0.75, 1.5)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
    }
};

// Chorus (Pitch-Shifter)'s "chorusConfig" block.
struct ChorusDetuneConfig {
    ParamRange mix{0.8};
    ParamRange detune{8.0};
    ParamRange spin{1.0};
    ParamRange width{1.0};
    ParamStepped crisp{0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Chorus", "");
        s.version(0);
        s.field("mix", mix)
            .setNameDesc("mix", "")
            .setRange(0.0, 0.8, 1.5)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("detune", detune)
            .setNameDesc("detune", "")
            .setRange(1.0, 10.0, 50.0)
            .addUnit("cents", 0, kLowestFinite, kHighestFinite);
        s.field("spin", spin)
            .setNameDesc("spin", "")
            .setRange(0.1, 1.0, 10.0)
            .addUnit("Hz", 1, kLowestFinite, kHighestFinite);
        s.field("width", width)
            .setNameDesc("width", "")
            .setRange(0.0, 0.8, 1.5)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("crisp", crisp)
            .setNameDesc("mode", "")
            .setNextOptionValue(0)
            .addOption("smooth")
            .addOption("crisp");
    }
};

struct EnvelopeConfig {
    ParamRange smoothing{1.0};
    ParamRange periodMs{20.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Envelope", "");
        s.version(0);
        s.field("smoothing", smoothing)
            .setNameDesc("smoothing", "spectrum smoothing")
            .setRange(0.0, 0.5, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("periodMs", periodMs)
            .setNameDesc("period", "")
            .setRange(5.0, 20.0, 120.0)
            .addUnit("ms", 0, kLowestFinite, kHighestFinite);
    }
};

// Transients' "gains" block.
struct TransientGains {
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
        s.field(key, gain)
            .setNameDesc(key, "")
            .setRange(0.0, 1.0, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
    }
};

// Swell's "swell" block. Its members are laid out time, sweep, autoGain,
// focus, but declared with focus before autoGain: saved projects and the page
// know that order.
struct SwellConfig {
    ParamRange time{0.25};
    ParamRange sweep{0.0};
    ParamRange autoGain{12.0};
    ParamRange focus{0.5};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Swell", "");
        s.version(0);
        s.field("time", time)
            .setNameDesc("time", "")
            .setRange(0.05, 0.5, 2.0)
            .addUnit("sec", 2, kLowestFinite, kHighestFinite);
        s.field("sweep", sweep)
            .setNameDesc("sweep", "")
            .setRange(-2.0, 0.0, 2.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("focus", focus)
            .setNameDesc("focus", "")
            .setRange(0.0, 1.0, 2.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("autoGain", autoGain)
            .setNameDesc("auto-gain", "")
            .setRange(0.0, 12.0, 48.0)
            .addUnit("dB", 1, kLowestFinite, kHighestFinite);
    }
};

// Decay Scale's "decay" block.
struct DecayConfig {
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
            .setRange(1.0, 2.0, 5.0)
            .addUnit("%", 1, kLowestFinite, kHighestFinite);
        s.field("tonalLimit", tonalLimit)
            .setNameDesc("tonality", "")
            .setRange(1.0, 2.0, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("rt20", rt20)
            .setNameDesc("RT20 (peak)", "")
            .setRange(1.0, 10.0, 30.0)
            .addUnit("sec", 1, kLowestFinite, kHighestFinite);
        s.field("rangeDb", rangeDb)
            .setNameDesc("range", "")
            .setRange(10.0, 30.0, 60.0)
            .addUnit("dB", 1, kLowestFinite, kHighestFinite);
        s.field("factor", factor)
            .setNameDesc("rate", "")
            .setRange(0.0, 1.0, 4.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
    }
};

// Frequency Snap's "chordConfig" block; the one block without a version.
struct ChordConfig {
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
            .setRange(1.0, 6.0, 24.0)
            .addUnit("s.t.", 1, kLowestFinite, kHighestFinite);
        s.field("maxHz", maxHz)
            .setNameDesc("max", "")
            .setRange(4000.0, 8000.0, 16000.0)
            .addUnit("Hz", 0, kLowestFinite, kHighestFinite);
        s.field("hz3", hz3)
            .setNameDesc("harm-3", "")
            .setRange(300.0, 2000.0, 8000.0)
            .addUnit("Hz", 0, kLowestFinite, kHighestFinite);
        s.field("hz5", hz5)
            .setNameDesc("harm-5", "")
            .setRange(1000.0, 6000.0, 16000.0)
            .addUnit("Hz", 0, kLowestFinite, kHighestFinite);
    }
};

// Shepard Drop's "shepard" block.
struct ShepardConfig {
    ParamRange octaveOverlap{1.0};
    ParamRange sensitivity{1.0};
    ParamRange smoothTime{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Shepard", "");
        s.version(0);
        s.field("octaveOverlap", octaveOverlap)
            .setNameDesc("overlap", "")
            .setRange(0.1, 2.0, 4.0)
            .addUnit("oct.", 2, kLowestFinite, kHighestFinite);
        s.field("sensitivity", sensitivity)
            .setNameDesc("sensitivity", "")
            .setRange(0.0, 1.0, 10.0)
            .addUnit("", 2, kLowestFinite, kHighestFinite);
        s.field("smoothTime", smoothTime)
            .setNameDesc("period", "")
            .setRange(0.1, 1.0, 10.0)
            .addUnit("", 1, kLowestFinite, kHighestFinite);
    }
};

} // namespace zelvane
