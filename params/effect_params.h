#pragma once

// The top level of each effect's parameters: its blocks and top-level fields
// and their declaration. An effect's state object derives from its struct and
// extends `state` (the analysis record comes last) without repeating it.

#include "params/blocks.h"
#include "params/engine_params.h"
#include "params/param.h"

namespace zelvane {

template <class Storage>
void declareChannelMode(Storage& s, ParamStepped& channelMode) {
    s.field("channelMode", channelMode)
        .setNameDesc("channels", "")
        .setNextOptionValue(0)
        .addOption("mono")
        .addOption("full");
}

struct PitchShifterParams {
    static constexpr DeclaredRange kTimbreCorrectionRange{0.0, 0.5, 0.95};

    ParamStepped channelMode{1};
    ParamRange timbreCorrection{0.0};
    EngineParams engineConfig;
    PeaksConfig peaksConfig;
    GainsConfig gainsConfig;
    PeakShifterConfig peakShifterConfig;
    TimbreConfig timbreConfig;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane: Pitch Shifter", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        declareChannelMode(s, channelMode);
        s.block("peaksConfig", peaksConfig);
        s.block("gainsConfig", gainsConfig);
        s.block("peakShifterConfig", peakShifterConfig);
        s.block("timbreConfig", timbreConfig);
        s.field("timbreCorrection", timbreCorrection)
            .setNameDesc("timbre", "")
            .setRange(kTimbreCorrectionRange)
            .addUnit("", 2);
    }
};

struct OctaverParams {
    static constexpr DeclaredRange kMixRange{0.0, 0.5, 1.0};
    static constexpr DeclaredRange kSweepRange{0.0, 0.5, 1.0};

    EngineParams engineConfig;
    OctaveGains octaves;
    ParamRange mix{0.5};
    ParamRange sweep{1.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane: Octaver", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("octaves", octaves);
        s.field("mix", mix).setNameDesc("mix", "").setRange(kMixRange).addUnit("", 2);
        s.field("sweep", sweep).setNameDesc("sweep", "").setRange(kSweepRange).addUnit("", 2);
    }
};

struct CleanupParams {
    static constexpr DeclaredRange kNrCleanupRange{0.0, 1.0, 3.0};
    static constexpr DeclaredRange kNrMixRange{0.0, 0.5, 1.0};

    EngineParams engineConfig;
    ParamStepped nrMode{1};
    ParamRange nrCleanup{1.0};
    ParamRange nrMix{0.8};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane (WIP): Cleanup", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.field("nrMode", nrMode)
            .setNameDesc("mode", "")
            .setNextOptionValue(0)
            .addOption("noise")
            .addOption("static")
            .addOption("adaptive");
        s.field("nrCleanup", nrCleanup).setNameDesc("cleanup", "").setRange(kNrCleanupRange).addUnit("", 2);
        s.field("nrMix", nrMix).setNameDesc("mix", "").setRange(kNrMixRange).addUnit("", 2);
    }
};

struct ChorusSpectralParams {
    EngineParams engineConfig;
    PeaksConfig peaksConfig;
    GainsConfig gainsConfig;
    ChorusSpectralConfig chorusConfig;

    // A coarser engine by default. Only the values move: the ramps keep the
    // shared defaults until the framework snaps them.
    ChorusSpectralParams() {
        engineConfig.overlap.value = 4.0;
        engineConfig.resolution.value = 10.0;
        engineConfig.iterationsLog2.value = 1;
    }

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane3: Chorus (Spectral)", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("peaksConfig", peaksConfig);
        s.block("gainsConfig", gainsConfig);
        s.block("chorusConfig", chorusConfig);
    }
};

struct ChorusDetuneParams {
    EngineParams engineConfig;
    ChorusDetuneConfig chorusConfig;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane: Chorus (Pitch-Shifter)", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("chorusConfig", chorusConfig);
    }
};

struct TransientsParams {
    EngineParams engineConfig;
    EnvelopeConfig envelopeConfig;
    TransientGains gains;

    // Only the value moves: the ramp keeps the block's default until the
    // framework snaps it.
    TransientsParams() { envelopeConfig.smoothing.value = 0.25; }

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane3: Transients", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("envelopeConfig", envelopeConfig);
        s.block("gains", gains);
    }
};

struct SwellParams {
    EngineParams engineConfig;
    SwellConfig swell;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane: Swell", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("swell", swell);
    }
};

struct DecayScaleParams {
    EngineParams engineConfig;
    DecayConfig decay;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane (Bespoke Effect Example): Decay Scale", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("decay", decay);
    }
};

struct FrequencySnapParams {
    ParamStepped channelMode{1};
    EngineParams engineConfig;
    PeaksConfig peaksConfig;
    GainsConfig gainsConfig;
    ChordConfig chordConfig;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane3 (Bespoke Effect Example): Frequency Snap", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        declareChannelMode(s, channelMode);
        s.block("peaksConfig", peaksConfig);
        s.block("gainsConfig", gainsConfig);
        s.block("chordConfig", chordConfig);
    }
};

struct ShepardDropParams {
    static constexpr DeclaredRange kSemitonesRange{-12.0, 0.0, 12.0};

    EngineParams engineConfig;
    ShepardConfig shepard;
    ParamRange semitones{0.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Zelvane (Bespoke Effect Example): Shepard Drop", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.block("shepard", shepard);
        s.field("semitones", semitones).setNameDesc("shift", "").setRange(kSemitonesRange).addUnit("s.t.", 2);
    }
};

} // namespace zelvane
