#include "params/effect_params.h"
#include "tests/state/state_test_support.h"
#include "tests/support/cbor_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zelvane::test {
namespace {

using Events = std::vector<std::string>;

Cbor valueMap(const Cbor& value) { return Cbor::map({{"value", value}}); }

Cbor latencyDocument(const Cbor& value) {
    return Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", valueMap(value)}})}});
}

TEST(StateLoadReader, AppliesAChangedValueOnceAndQueuesItsPathMessage) {
    BoundParams<PitchShifterParams> effect;
    loadState(effect, latencyDocument(20).buffer());
    EXPECT_EQ(effect.params.engineConfig.latencyMs.value, 20.0);
    EXPECT_EQ(effect.events, Events{"queue engineConfig/latencyMs"});

    effect.clear();
    loadState(effect, latencyDocument(20).buffer());
    EXPECT_TRUE(effect.events.empty());
}

TEST(StateLoadReader, QueuesTheSixtyNineBytePathMessageOfCleanupMode) {
    BoundParams<CleanupParams> effect;
    effect.params.nrMode.value = 0;
    loadState(effect, Cbor::map({{"nrMode", valueMap(1)}}).buffer());

    ASSERT_EQ(effect.pathMessages.size(), 1u);
    const Bytes expected = spelled({
        0xA1,   0x66,           "nrMode", 0xBF,  0x65,   "value", 0x01,     0x65, "$type",
        0x6C,   "ParamStepped", 0x63,     "low", 0x00,   0x64,    "high",   0x02, 0x64,
        "name", 0x64,           "mode",   0x64,  "text", 0x66,    "static", 0xFF,
    });
    EXPECT_EQ(expected.size(), 69u);
    EXPECT_EQ(effect.pathMessages[0], expected);
    EXPECT_TRUE(effect.events.size() == 1 && effect.events[0] == "queue nrMode") << "no host hook";
}

TEST(StateLoadReader, PassesOverEverythingThatNamesNoValue) {
    const std::vector<std::pair<const char*, Cbor>> documents = {
        {"empty map", Cbor::map({})},
        {"parameter as a bare number", Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", 20}})}})},
        {"parameter at the wrong level", Cbor::map({{"latencyMs", valueMap(20)}})},
        {"block as an array", Cbor::map({{"engineConfig", Cbor::array({1, 2})}})},
        {"tagged block map",
         Cbor::map({{"engineConfig", Cbor::tagged(55799, Cbor::map({{"latencyMs", valueMap(20)}}))}})},
        {"hidden emphasis", Cbor::map({{"engineConfig", Cbor::map({{"emphasis", valueMap(3.0)}})}})},
        {"hidden transient smoothing",
         Cbor::map({{"gainsConfig", Cbor::map({{"transientSmoothing", valueMap(3.0)}})}})},
        {"writer-only keys",
         Cbor::map(
             {{"name", "x"}, {"desc", "y"}, {"analysisSpectrum", Cbor::map({{"hz", Cbor::array({1})}})}})},
        {"page keys of a parameter",
         Cbor::map({{"engineConfig",
                     Cbor::map({{"latencyMs", Cbor::map({{"rangeUnit", 0.9}, {"$type", "x"}})}})}})},
        {"versions of any kind",
         Cbor::map({{"version", 7}, {"engineConfig", Cbor::map({{"version", Cbor::map({})}})}})},
        {"integer key", Cbor::map({{5, latencyDocument(20)}})},
        {"indefinite text key", Cbor::raw({0xA1, 0x7F, 0x6C, 'e',  'n',  'g',  'i', 'n', 'e', 'C', 'o', 'n',
                                           'f',  'i',  'g',  0xFF, 0xA1, 0x69, 'l', 'a', 't', 'e', 'n', 'c',
                                           'y',  'M',  's',  0xA1, 0x65, 'v',  'a', 'l', 'u', 'e', 0x14})},
        {"top-level array", Cbor::array({latencyDocument(20)})},
        {"NaN value", latencyDocument(std::numeric_limits<double>::quiet_NaN())},
        {"negative zero over zero", Cbor::map({{"timbreCorrection", valueMap(-0.0)}})},
    };
    for (const auto& [what, document] : documents) {
        BoundParams<PitchShifterParams> effect;
        const Bytes before = savedState(effect.params);
        loadState(effect, document.buffer());
        EXPECT_EQ(savedState(effect.params), before) << what;
        EXPECT_TRUE(effect.events.empty()) << what;
    }
}

TEST(StateLoadReader, AcceptsKeysInAnyOrderAndAppliesRepeatsInTurn) {
    BoundParams<PitchShifterParams> effect;
    loadState(effect, Cbor::indefiniteMap({
                                              {"timbreCorrection", valueMap(1.0)},
                                              {"channelMode", valueMap(0)},
                                              {"timbreCorrection", valueMap(2.0)},
                                              {"version", "any"},
                                          })
                          .buffer());
    EXPECT_EQ(effect.params.timbreCorrection.value, 2.0);
    EXPECT_EQ(effect.params.channelMode.value, 0);
    EXPECT_EQ(effect.events,
              (Events{"queue timbreCorrection", "queue channelMode", "queue timbreCorrection"}));
}

TEST(StateLoadReader, ReadsATaggedDocumentAndTaggedKeysAndValues) {
    BoundParams<PitchShifterParams> effect;
    loadState(effect,
              Cbor::tagged(55799, Cbor::map({{Cbor::tagged(24, "engineConfig"),
                                              Cbor::map({{"latencyMs", valueMap(Cbor::tagged(1, 12))}})}}))
                  .buffer());
    EXPECT_EQ(effect.params.engineConfig.latencyMs.value, 12.0);
}

TEST(StateLoadReader, ConvertsValuesOfEveryKindWithoutClamping) {
    struct Conversion {
        const char* what;
        Cbor value;
        double range;
        std::int32_t stepped;
    };
    const std::vector<Conversion> cases = {
        {"unsigned", 3, 3.0, 3},
        {"negative", -4, -4.0, -4},
        {"float32", Cbor::float32(1.5f), 1.5, 1},
        {"float64 2.9", 2.9, 2.9, 2},
        {"float64 -2.9", -2.9, -2.9, -2},
        {"far out of range", 1e6, 1e6, 1000000},
        {"true", Cbor::trueValue(), 0.0, 21},
        {"false", Cbor::falseValue(), 0.0, 20},
        {"null", Cbor::null(), 0.0, 22},
        {"three-byte text", "abc", 0.0, 3},
        {"two-item array", Cbor::array({1, 2}), 0.0, 2},
        {"half float", Cbor::raw({0xF9, 0x3C, 0x00}), 0.0, 0},
        {"wider than 32 bits", std::int64_t{0x100000005}, 4294967301.0, 5},
    };
    for (const Conversion& c : cases) {
        BoundParams<PitchShifterParams> effect;
        effect.params.timbreCorrection.value = 0.5;
        effect.params.channelMode.value = 7;
        loadState(effect,
                  Cbor::map({{"timbreCorrection", valueMap(c.value)}, {"channelMode", valueMap(c.value)}})
                      .buffer());
        EXPECT_EQ(effect.params.timbreCorrection.value, c.range) << c.what;
        EXPECT_EQ(effect.params.channelMode.value, c.stepped) << c.what;
    }
}

TEST(StateLoadReader, KeepsWhatWasReadBeforeDamage) {
    // Three blocks; the document ends inside the third.
    const Cbor document = Cbor::indefiniteMap({
        {"engineConfig", Cbor::map({{"latencyMs", valueMap(12.0)}})},
        {"peaksConfig", Cbor::map({{"smoothing", valueMap(5.0)}})},
        {"gainsConfig",
         Cbor::indefiniteMap({{"phaseSmoothing", valueMap(3.0)}, {"detailBoost", valueMap(0.5)}})},
    });
    BoundParams<PitchShifterParams> effect;
    loadState(effect, document.cutShort(12));
    EXPECT_EQ(effect.params.engineConfig.latencyMs.value, 12.0);
    EXPECT_EQ(effect.params.peaksConfig.smoothing.value, 5.0);
    EXPECT_EQ(effect.params.gainsConfig.phaseSmoothing.value, 3.0);
    EXPECT_EQ(effect.params.gainsConfig.detailBoost.value, 0.8);
    EXPECT_EQ(effect.events.size(), 3u);
}

TEST(StateLoadReader, EndsAWalkAtABreakWhereAValueIsDue) {
    // {"timbreCorrection": {"value": 0.25}, "channelMode" <break>
    Bytes bytes = Cbor::indefiniteMap({{"timbreCorrection", valueMap(0.25)}}).bytes();
    bytes.pop_back();
    const Bytes tail = spelled({0x6B, "channelMode", 0xFF});
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    BoundParams<PitchShifterParams> effect;
    StateLoadReader reader(firstItem(bytes));
    reader.readDocument(ChangeFilter::idOf(effect), effect.params);
    EXPECT_EQ(effect.params.timbreCorrection.value, 0.25);
    EXPECT_TRUE(reader.item.isError());
    EXPECT_EQ(reader.item.arg, static_cast<std::uint64_t>(CborError::breakWhereValueDue));
}

TEST(StateLoadReader, DefiniteMapClaimingMorePairsAppliesThoseThere) {
    Bytes bytes = Cbor::map({{"timbreCorrection", valueMap(0.25)}}).bytes();
    bytes[0] = 0xA5; // five pairs announced, one present
    bytes.shrink_to_fit();
    BoundParams<PitchShifterParams> effect;
    StateLoadReader reader(firstItem(bytes));
    reader.readDocument(ChangeFilter::idOf(effect), effect.params);
    EXPECT_EQ(effect.params.timbreCorrection.value, 0.25);
    EXPECT_EQ(reader.item.arg, static_cast<std::uint64_t>(CborError::endOfData));
}

TEST(StateLoadReader, SetsFrequencySnapBaseNoteIgnoringChordVersion) {
    BoundParams<FrequencySnapParams> effect;
    loadState(effect,
              Cbor::map({{"chordConfig", Cbor::map({{"version", 0}, {"baseNote", valueMap(60)}})}}).buffer());
    EXPECT_EQ(effect.params.chordConfig.baseNote.value, 60);
}

TEST(StateLoadReader, AppliesTheSharedKeysOfAnotherEffectsDocument) {
    BoundParams<PitchShifterParams> source;
    source.params.engineConfig.overlap.value = 5.5;
    BoundParams<OctaverParams> target;
    loadState(target, savedState(source.params));
    EXPECT_EQ(target.params.engineConfig.overlap.value, 5.5);
    EXPECT_EQ(target.events, Events{"queue engineConfig/overlap"});
}

} // namespace
} // namespace zelvane::test
