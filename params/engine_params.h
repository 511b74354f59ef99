#pragma once

#include "engine/zelvane_engine.h"
#include "params/param.h"

#include <cstdint>

namespace zelvane {

// The "engineConfig" block, first in every effect: the parameters from which
// the effect derives its engine configuration, and the configuration last
// derived. Plain values, no lock; `update` runs on whichever thread builds
// the effect's processor and allocates nothing.
struct EngineParams {
    // Declared ranges. Stored values may lie outside them (saved state and
    // page edits are not clamped); the derived configuration never does.
    static constexpr DeclaredRange kLatencyMsRange{2.0, 8.0, 15.0};
    static constexpr DeclaredRange kOverlapRange{3.0, 4.0, 6.0};
    static constexpr DeclaredRange kResolutionRange{5.0, 20.0, 40.0};
    static constexpr DeclaredRange kEmphasisRange{0.0, 12.0, 24.0};
    static constexpr DeclaredSteps kIterationsLog2Steps{0, 3};

    ParamRange latencyMs{10.0};
    ParamRange overlap{4.0};
    ParamRange resolution{20.0};
    ParamRange emphasis{12.0};
    ParamStepped iterationsLog2{2};
    ParamStepped directCopy{1};
    // Never set: emphasis keeps its default and is neither a host parameter
    // nor saved nor shown, though the engine configuration still reads it.
    bool emphasisShown = false;
    EngineConfig appliedConfig = defaultEngineConfig();

    // Derives a configuration from the parameters; true, with the result
    // stored in appliedConfig, when it differs from the one applied or no
    // processor exists. Every value is limited to its declared range; a
    // latency, resolution or emphasis that is not a number keeps what was
    // applied, and an overlap that is not positive means a quarter block.
    bool update(bool processorMissing);

    // Whether `field` is one of this block's parameters.
    bool holds(const void* field) const {
        return field == &latencyMs || field == &overlap || field == &resolution || field == &emphasis ||
               field == &iterationsLog2 || field == &directCopy;
    }

    static EngineConfig defaultEngineConfig() {
        EngineConfig config;
        brindlecove_zelvane_config_default(&config);
        return config;
    }

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Engine", "");
        s.version(0);
        s.field("latencyMs", latencyMs).setNameDesc("latency", "").setRange(kLatencyMsRange).addUnit("ms", 1);
        s.field("overlap", overlap).setNameDesc("overlap", "").setRange(kOverlapRange).addUnit("", 1);
        s.field("resolution", resolution)
            .setNameDesc("resolution", "")
            .setRange(kResolutionRange)
            .addUnit("", 0);
        if (emphasisShown) {
            s.field("emphasis", emphasis)
                .setNameDesc("emphasis", "")
                .setRange(kEmphasisRange)
                .addUnit("dB", 1);
        }
        s.field("iterationsLog2", iterationsLog2)
            .setNameDesc("iterations", "")
            .setLowHigh(kIterationsLog2Steps)
            .setNextOptionValue(0)
            .addOption("1")
            .addOption("2")
            .addOption("4")
            .addOption("8");
        s.field("directCopy", directCopy)
            .setNameDesc("direct", "higher bands can be copied directly from the FFT without further "
                                   "refinement")
            .setNextOptionValue(0)
            .addOption("off")
            .addOption("on");
    }
};

} // namespace zelvane
