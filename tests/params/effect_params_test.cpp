#include "params/effect_params.h"
#include "params/registries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvane {
namespace {

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : "/") + key;
    return text;
}

// An effect's parameters as an instance sets them up: fields bound first,
// then the host list built.
template <class Params>
struct Registered {
    Params params;
    std::deque<HostParamRecord> hostList;

    Registered() {
        KeyPathRegistry keyPaths(nullptr);
        params.state(keyPaths);
        HostParamRegistry hostParams(hostList);
        params.state(hostParams);
    }

    const HostParamRecord& entry(const std::string& keyPath) const {
        for (const HostParamRecord& e : hostList) {
            if (joined(e.rangeField ? e.rangeField->keyPath : e.steppedField->keyPath) == keyPath) return e;
        }
        throw std::out_of_range(keyPath);
    }
};

// One host entry as a saved project and a host see it.
struct HostRow {
    std::string keyPath;
    std::uint32_t id;
    double defaultValue;
    double low;
    double high;

    bool operator==(const HostRow&) const = default;
};

void PrintTo(const HostRow& row, std::ostream* os) {
    *os << row.keyPath << " 0x" << std::hex << row.id << std::dec << " " << row.defaultValue << " ["
        << row.low << ", " << row.high << "]";
}

// Also checks that every entry matches its field: index, and a description
// identical to the field's own.
template <class Params>
std::vector<HostRow> registeredParams() {
    Registered<Params> r;
    std::vector<HostRow> rows;
    for (std::size_t i = 0; i < r.hostList.size(); ++i) {
        const HostParamRecord& e = r.hostList[i];
        if (e.rangeField) {
            EXPECT_EQ(e.rangeField->index, i);
            EXPECT_EQ(e.rangeInfo->name, e.rangeField->info->name);
            EXPECT_EQ(e.rangeInfo->curveBend, e.rangeField->info->curveBend);
            rows.push_back({joined(e.rangeField->keyPath), e.id, e.rangeInfo->defaultValue, e.rangeInfo->low,
                            e.rangeInfo->high});
        } else {
            EXPECT_EQ(e.steppedField->index, i);
            EXPECT_EQ(e.steppedInfo->textByValue, e.steppedField->info->textByValue);
            rows.push_back(
                {joined(e.steppedField->keyPath), e.id, static_cast<double>(e.steppedInfo->defaultValue),
                 static_cast<double>(e.steppedInfo->low), static_cast<double>(e.steppedInfo->high)});
        }
    }
    return rows;
}

struct EffectHostList {
    const char* effect;
    std::vector<HostRow> (*registered)();
    std::vector<HostRow> expected;
};

// Golden: a changed id, order or default breaks saved projects and host
// automation.
TEST(EffectParams, HostListsKeepTheirIdsOrderDefaultsAndRanges) {
    const EffectHostList lists[] = {
        {"PitchShifter",
         registeredParams<PitchShifterParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"channelMode", 0x9321A3CB, 1, 0, 1},
             {"peaksConfig/smoothing", 0x613738D6, 1, 0, 10},
             {"gainsConfig/phaseSmoothing", 0xE61512EB, 1, 0, 10},
             {"gainsConfig/detailBoost", 0x8A933B30, 0.8, -0.95, 0.95},
             {"gainsConfig/transientReset", 0x1A1930B4, 2, 0, 4},
             {"gainsConfig/transientBoost", 0x511B1D6B, 0, 0, 4},
             {"peakShifterConfig/semitones", 0xFB7EA0D3, 0, -24, 24},
             {"peakShifterConfig/tonalityLimit", 0x6BB0B4BC, 8000, 4000, 24000},
             {"timbreConfig/smoothing", 0xDDA69572, 1, 0, 2},
             {"timbreCorrection", 0x79B2424D, 0, 0, 0.95},
         }},
        {"Octaver",
         registeredParams<OctaverParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"octaves/gainD2", 0x4895FB7F, 0, 0, 1},
             {"octaves/gainD1", 0x63B8A8BC, 0.5, 0, 1},
             {"octaves/gainU1", 0x7E5C61FB, 0.5, 0, 1},
             {"octaves/gainU2", 0x55713238, 0, 0, 1},
             {"mix", 0x48E8F393, 0.5, 0, 1},
             {"sweep", 0x1A5D951F, 1, 0, 1},
         }},
        {"Cleanup",
         registeredParams<CleanupParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"nrMode", 0x947DC3BF, 1, 0, 2},
             {"nrCleanup", 0x4362C710, 1, 0, 3},
             {"nrMix", 0xC9B0FF97, 0.8, 0, 1},
         }},
        {"ChorusSpectral",
         registeredParams<ChorusSpectralParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 10, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 1, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"peaksConfig/smoothing", 0x613738D6, 1, 0, 10},
             {"gainsConfig/phaseSmoothing", 0xE61512EB, 1, 0, 10},
             {"gainsConfig/detailBoost", 0x8A933B30, 0.8, -0.95, 0.95},
             {"gainsConfig/transientReset", 0x1A1930B4, 2, 0, 4},
             {"gainsConfig/transientBoost", 0x511B1D6B, 0, 0, 4},
             {"chorusConfig/detune", 0xAB6E2938, 1.5, 0, 50},
             {"chorusConfig/antiWarble", 0xD68EBEB3, 0.65, 0.05, 0.95},
             {"chorusConfig/width", 0xCA9583C4, 0.8, 0, 1.5},
             {"chorusConfig/mix", 0xC56A4BB8, 1, 0, 1.5},
         }},
        {"ChorusDetune",
         registeredParams<ChorusDetuneParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"chorusConfig/mix", 0xC56A4BB8, 0.8, 0, 1.5},
             {"chorusConfig/detune", 0xAB6E2938, 8, 1, 50},
             {"chorusConfig/spin", 0x032600E0, 1, 0.1, 10},
             {"chorusConfig/width", 0xCA9583C4, 1, 0, 1.5},
             {"chorusConfig/crisp", 0x30DC33DB, 0, 0, 1},
         }},
        {"Transients",
         registeredParams<TransientsParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"envelopeConfig/smoothing", 0xFC8D3F63, 0.25, 0, 4},
             {"envelopeConfig/periodMs", 0x4FFD39EE, 20, 5, 120},
             {"gains/attack", 0x1CB8C077, 1, 0, 4},
             {"gains/body", 0xF5F870E2, 1, 0, 4},
             {"gains/sustain", 0x6360FCB6, 1, 0, 4},
         }},
        {"Swell",
         registeredParams<SwellParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"swell/time", 0xD78D7566, 0.25, 0.05, 2},
             {"swell/sweep", 0x5E5AEED7, 0, -2, 2},
             {"swell/focus", 0x4FB10ED3, 0.5, 0, 2},
             {"swell/autoGain", 0xB0060791, 12, 0, 48},
         }},
        {"DecayScale",
         registeredParams<DecayScaleParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"decay/smoothing", 0x3905659A, 2, 1, 5},
             {"decay/tonalLimit", 0x76AAF8E2, 1.25, 1, 4},
             {"decay/rt20", 0x23FD90B7, 15, 1, 30},
             {"decay/rangeDb", 0x65247629, 30, 10, 60},
             {"decay/factor", 0x955F0FB4, 0.5, 0, 4},
         }},
        {"FrequencySnap",
         registeredParams<FrequencySnapParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"channelMode", 0x9321A3CB, 1, 0, 1},
             {"peaksConfig/smoothing", 0x613738D6, 1, 0, 10},
             {"gainsConfig/phaseSmoothing", 0xE61512EB, 1, 0, 10},
             {"gainsConfig/detailBoost", 0x8A933B30, 0.8, -0.95, 0.95},
             {"gainsConfig/transientReset", 0x1A1930B4, 2, 0, 4},
             {"gainsConfig/transientBoost", 0x511B1D6B, 0, 0, 4},
             {"chordConfig/baseNote", 0x1F734723, 9, 0, 11},
             {"chordConfig/mode", 0xC0BF04FE, 1, 0, 5},
             {"chordConfig/snapSemitones", 0xC72EC528, 8, 1, 24},
             {"chordConfig/maxHz", 0xC87D9D1B, 8000, 4000, 16000},
             {"chordConfig/hz3", 0xEF13ECB4, 600, 300, 8000},
             {"chordConfig/hz5", 0xB9494B32, 2000, 1000, 16000},
         }},
        {"ShepardDrop",
         registeredParams<ShepardDropParams>,
         {
             {"engineConfig/latencyMs", 0x06A04C69, 10, 2, 15},
             {"engineConfig/overlap", 0xB6C4C74D, 4, 3, 6},
             {"engineConfig/resolution", 0x9D32B8C1, 20, 5, 40},
             {"engineConfig/iterationsLog2", 0x586F7841, 2, 0, 3},
             {"engineConfig/directCopy", 0x5E71A691, 1, 0, 1},
             {"shepard/octaveOverlap", 0x94BC21CF, 1, 0.1, 4},
             {"shepard/sensitivity", 0xD7020659, 1, 0, 10},
             {"shepard/smoothTime", 0x71D9F150, 1, 0.1, 10},
             {"semitones", 0xA7E622DF, 0, -12, 12},
         }},
    };
    for (const EffectHostList& list : lists) {
        SCOPED_TRACE(list.effect);
        EXPECT_EQ(list.registered(), list.expected);
    }
}

TEST(EffectParams, GuardedFieldsAreVisitedOnlyWhileTheirBlockShowsThem) {
    Registered<PitchShifterParams> hidden;
    EXPECT_EQ(hidden.params.engineConfig.emphasis.info, nullptr);
    EXPECT_EQ(hidden.params.engineConfig.emphasis.owner, nullptr);
    EXPECT_EQ(hidden.params.gainsConfig.transientSmoothing.info, nullptr);

    PitchShifterParams shown;
    shown.engineConfig.emphasisShown = true;
    shown.gainsConfig.transientSmoothingShown = true;
    std::deque<HostParamRecord> hostList;
    HostParamRegistry registry(hostList);
    shown.state(registry);
    ASSERT_EQ(hostList.size(), 17u);
    EXPECT_EQ(hostList[3].rangeField, &shown.engineConfig.emphasis);
    EXPECT_EQ(hostList[12].rangeField, &shown.gainsConfig.transientSmoothing);
}

struct TextCase {
    const char* keyPath;
    double value;
    const char* text;
};

template <class Params>
void expectHostTexts(const std::vector<TextCase>& cases) {
    Registered<Params> r;
    for (const TextCase& t : cases) {
        SCOPED_TRACE(t.keyPath);
        const HostParamRecord& e = r.entry(t.keyPath);
        EXPECT_EQ(e.rangeInfo ? e.rangeInfo->valueToText(t.value)
                              : e.steppedInfo->valueToText(static_cast<std::int32_t>(t.value)),
                  t.text);
    }
}

TEST(EffectParams, HostTextsShowUnitsDecimalsAndOptions) {
    expectHostTexts<PitchShifterParams>({
        {"engineConfig/latencyMs", 10.0, "10ms"},
        {"engineConfig/overlap", 4.0, "4"},
        {"engineConfig/iterationsLog2", 2, "4"},
        {"engineConfig/directCopy", 1, "on"},
        {"channelMode", 1, "full"},
        {"peakShifterConfig/semitones", 0, "none"},
        {"peakShifterConfig/semitones", -12, "-12"},
        {"peakShifterConfig/tonalityLimit", 8000.0, "8000Hz"},
    });
    expectHostTexts<ChorusSpectralParams>({
        {"chorusConfig/detune", 7.12, "7.12%"}, // the one-decimal unit is never chosen
        {"engineConfig/iterationsLog2", 1, "2"},
    });
    expectHostTexts<FrequencySnapParams>({
        {"chordConfig/baseNote", 9, "A"},
        {"chordConfig/mode", 1, "octave"},
        {"chordConfig/snapSemitones", 8.0, "8s.t."},
    });
}

// Coefficients follow from low, mid and high in a few operations.
constexpr double kCurveTolerance = 1e-12;

TEST(EffectParams, CurvesPutTheMidValueAtTheMiddleOfTheHostRange) {
    Registered<PitchShifterParams> pitch;
    const ParamRangeInfo& latency = *pitch.entry("engineConfig/latencyMs").rangeInfo;
    EXPECT_NEAR(latency.toUnit(latency.defaultValue), 28.0 / 43.0, kCurveTolerance);
    EXPECT_NEAR(latency.fromUnit(0.5), 8.0, kCurveTolerance);
    EXPECT_NEAR(pitch.entry("engineConfig/overlap").rangeInfo->fromUnit(0.5), 4.0, kCurveTolerance);
    EXPECT_NEAR(pitch.entry("engineConfig/resolution").rangeInfo->fromUnit(0.5), 20.0, kCurveTolerance);

    struct Curve {
        const ParamRangeInfo& info;
        double curveStart, curveRise, curveBend;
    };
    Registered<FrequencySnapParams> snap;
    Registered<ShepardDropParams> shepard;
    Registered<OctaverParams> octaver;
    Registered<ChorusDetuneParams> chorus;
    const Curve curves[] = {
        {*pitch.entry("peakShifterConfig/tonalityLimit").rangeInfo, 4000, 2000, -0.75},
        {*snap.entry("chordConfig/snapSemitones").rangeInfo, 1, 17.0 / 3, -13.0 / 18},
        {*shepard.entry("shepard/octaveOverlap").rangeInfo, 0.1, 3.7, -0.05},
        {*octaver.entry("octaves/gainD1").rangeInfo, 0, 3.0 / 7, -4.0 / 7},
        {*chorus.entry("chorusConfig/mix").rangeInfo, 0, 12.0 / 7, 1.0 / 7},
    };
    for (const Curve& curve : curves) {
        SCOPED_TRACE(curve.info.name);
        EXPECT_NEAR(curve.info.curveStart, curve.curveStart, kCurveTolerance);
        EXPECT_NEAR(curve.info.curveRise, curve.curveRise, kCurveTolerance);
        EXPECT_NEAR(curve.info.curveBend, curve.curveBend, kCurveTolerance);
    }
}

TEST(EffectParams, EffectDefaultsMoveOnlyTheValueNotTheRamp) {
    const ChorusSpectralParams chorus;
    EXPECT_EQ(chorus.engineConfig.resolution.value, 10.0);
    EXPECT_EQ(chorus.engineConfig.resolution.rampStart, 20.0);
    EXPECT_EQ(chorus.engineConfig.iterationsLog2.value, 1);
    EXPECT_EQ(chorus.engineConfig.iterationsLog2.last, 2);

    const TransientsParams transients;
    EXPECT_EQ(transients.envelopeConfig.smoothing.value, 0.25);
    EXPECT_EQ(transients.envelopeConfig.smoothing.rampEnd, 1.0);
}

struct Collected {
    std::vector<std::string> ranges;
    std::vector<std::string> stepped;
};

template <class Params>
Collected collected() {
    Registered<Params> r; // binds key paths to name what was collected
    std::vector<ParamRange*> ranges;
    std::vector<ParamStepped*> stepped;
    ParamCollector collector(ranges, stepped);
    r.params.state(collector);
    Collected names;
    for (const ParamRange* p : ranges) names.ranges.push_back(joined(p->keyPath));
    for (const ParamStepped* p : stepped) names.stepped.push_back(joined(p->keyPath));
    return names;
}

struct CollectorCase {
    const char* effect;
    Collected (*collect)();
    std::vector<std::string> ranges;
    std::vector<std::string> stepped;
};

TEST(EffectParams, CollectorListsFieldsInDeclarationOrder) {
    const std::vector<std::string> engineRanges = {"engineConfig/latencyMs", "engineConfig/overlap",
                                                   "engineConfig/resolution"};
    const std::vector<std::string> engineStepped = {"engineConfig/iterationsLog2", "engineConfig/directCopy"};
    const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> peaksAndGains = {"peaksConfig/smoothing", "gainsConfig/phaseSmoothing",
                                                    "gainsConfig/detailBoost", "gainsConfig/transientReset",
                                                    "gainsConfig/transientBoost"};
    const CollectorCase cases[] = {
        {"PitchShifter", collected<PitchShifterParams>,
         with(with(engineRanges, peaksAndGains),
              {"peakShifterConfig/tonalityLimit", "timbreConfig/smoothing", "timbreCorrection"}),
         with(engineStepped, {"channelMode", "peakShifterConfig/semitones"})},
        {"Octaver", collected<OctaverParams>,
         with(engineRanges,
              {"octaves/gainD2", "octaves/gainD1", "octaves/gainU1", "octaves/gainU2", "mix", "sweep"}),
         engineStepped},
        {"Cleanup", collected<CleanupParams>, with(engineRanges, {"nrCleanup", "nrMix"}),
         with(engineStepped, {"nrMode"})},
        {"ChorusSpectral", collected<ChorusSpectralParams>,
         with(with(engineRanges, peaksAndGains),
              {"chorusConfig/detune", "chorusConfig/antiWarble", "chorusConfig/width", "chorusConfig/mix"}),
         engineStepped},
        {"ChorusDetune", collected<ChorusDetuneParams>,
         with(engineRanges,
              {"chorusConfig/mix", "chorusConfig/detune", "chorusConfig/spin", "chorusConfig/width"}),
         with(engineStepped, {"chorusConfig/crisp"})},
        {"Transients", collected<TransientsParams>,
         with(engineRanges, {"envelopeConfig/smoothing", "envelopeConfig/periodMs", "gains/attack",
                             "gains/body", "gains/sustain"}),
         engineStepped},
        {"Swell", collected<SwellParams>,
         with(engineRanges, {"swell/time", "swell/sweep", "swell/focus", "swell/autoGain"}), engineStepped},
        {"DecayScale", collected<DecayScaleParams>,
         with(engineRanges,
              {"decay/smoothing", "decay/tonalLimit", "decay/rt20", "decay/rangeDb", "decay/factor"}),
         engineStepped},
        {"FrequencySnap", collected<FrequencySnapParams>,
         with(with(engineRanges, peaksAndGains),
              {"chordConfig/snapSemitones", "chordConfig/maxHz", "chordConfig/hz3", "chordConfig/hz5"}),
         with(engineStepped, {"channelMode", "chordConfig/baseNote", "chordConfig/mode"})},
        {"ShepardDrop", collected<ShepardDropParams>,
         with(engineRanges,
              {"shepard/octaveOverlap", "shepard/sensitivity", "shepard/smoothTime", "semitones"}),
         engineStepped},
    };
    for (const CollectorCase& c : cases) {
        SCOPED_TRACE(c.effect);
        const Collected names = c.collect();
        EXPECT_EQ(names.ranges, c.ranges);
        EXPECT_EQ(names.stepped, c.stepped);
    }
}

} // namespace
} // namespace zelvane
