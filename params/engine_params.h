#pragma once

#include "params/param.h"

namespace zelvane {

// The "engineConfig" block, first in every effect: the parameters from which
// the effect derives its engine configuration. Plain values, no lock.
struct EngineParams {
    ParamRange latencyMs{10.0};
    ParamRange overlap{4.0};
    ParamRange resolution{20.0};
    ParamRange emphasis{12.0};
    ParamStepped iterationsLog2{2};
    ParamStepped directCopy{1};
    // Never set: emphasis keeps its default and is neither a host parameter
    // nor saved nor shown, though the engine configuration still reads it.
    bool emphasisShown = false;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Engine", "");
        s.version(0);
        s.field("latencyMs", latencyMs)
            .setNameDesc("latency", "")
            .setRange(2.0, 8.0, 15.0)
            .addUnit("ms", 1, kLowestFinite, kHighestFinite);
        s.field("overlap", overlap)
            .setNameDesc("overlap", "")
            .setRange(3.0, 4.0, 6.0)
            .addUnit("", 1, kLowestFinite, kHighestFinite);
        s.field("resolution", resolution)
            .setNameDesc("resolution", "")
            .setRange(5.0, 20.0, 40.0)
            .addUnit("", 0, kLowestFinite, kHighestFinite);
        if (emphasisShown) {
            s.field("emphasis", emphasis)
                .setNameDesc("emphasis", "")
                .setRange(0.0, 12.0, 24.0)
                .addUnit("dB", 1, kLowestFinite, kHighestFinite);
        }
        s.field("iterationsLog2", iterationsLog2)
            .setNameDesc("iterations", "")
            .setLowHigh(0, 3)
            .setNextOptionValue(0)
            .addOption("1")
            .addOption("2")
            .addOption("4")
            .addOption("8");
        s.field("directCopy", directCopy)
            .setNameDesc("direct",
                         "higher bands can be copied directly from the FFT without further "
                         "refinement")
            .setNextOptionValue(0)
            .addOption("off")
            .addOption("on");
    }
};

} // namespace zelvane
