#include "params/effect_params.h"
#include "state/param_page_form.h"
#include "tests/state/state_test_support.h"
#include "tests/support/cbor_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zelvane::test {
namespace {

using Events = std::vector<std::string>;

// A small effect: the engine block, then a linear range (0 to 100, in %) and
// a stepped field with two options at the top level.
struct MixParams {
    EngineParams engineConfig;
    ParamRange mix{5.0};
    ParamStepped mode{1};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Mix test", "");
        s.version(0);
        s.block("engineConfig", engineConfig);
        s.field("mix", mix)
            .setNameDesc("Mix", "")
            .setRange(0.0, 50.0, 100.0)
            .addUnit("%", 1, kLowestFinite, kHighestFinite);
        s.field("mode", mode).setNameDesc("mode", "").setNextOptionValue(0).addOption("off").addOption("on");
    }
};

// Indexes in the host list of MixParams: five engine fields, then mix and mode.
constexpr int kMixIndex = 5;
constexpr int kModeIndex = 6;

Cbor onMix(const Cbor& pageMap) { return Cbor::map({{"mix", pageMap}}); }

Cbor onLatency(const Cbor& pageMap) {
    return Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", pageMap}})}});
}

// The echo body of one changed parameter: its page object inside the maps of
// its key path.
template <class Param>
Bytes echoOfOne(std::initializer_list<const char*> keys, Param& param) {
    Bytes bytes;
    CborWriter out(bytes);
    for (const char* key : keys) {
        out.beginObject();
        out.writeText(key);
    }
    out.beginObject();
    writePageEntries(out, param);
    for (std::size_t i = 0; i <= keys.size(); ++i) out.writeBreak();
    return bytes;
}

TEST(UiMessageReader, RangeUnitMovesTheValueOnceWithHookAndPathMessage) {
    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(effect, onMix(Cbor::map({{"rangeUnit", 0.5}})).buffer());
    EXPECT_EQ(effect.params.mix.value, 50.0);
    EXPECT_EQ(effect.events, (Events{"range 5 50", "queue mix"}));
    EXPECT_TRUE(changes.isWhole(effect.params.mix));

    effect.clear();
    changes = applyPageEdit(effect, onMix(Cbor::map({{"rangeUnit", 0.5}})).buffer());
    EXPECT_TRUE(effect.events.empty());
    EXPECT_TRUE(changes.empty());
}

// The page hears its gesture confirmed, so an older echo that still carries
// the previous gesture is never its last word; no path message, the value
// did not change.
TEST(UiMessageReader, GestureFiresItsHookAndIsEchoedWithoutAPathMessage) {
    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(effect, onMix(Cbor::map({{"gesture", Cbor::trueValue()}})).buffer());
    EXPECT_TRUE(effect.params.mix.gesture);
    EXPECT_EQ(effect.events, (Events{"gesture 5 1"}));
    EXPECT_EQ(echoOf(effect, changes), echoOfOne({"mix"}, effect.params.mix));

    effect.clear();
    changes = applyPageEdit(effect, onMix(Cbor::map({{"gesture", Cbor::trueValue()}})).buffer());
    EXPECT_TRUE(effect.events.empty());
    EXPECT_TRUE(changes.empty());
}

TEST(UiMessageReader, GestureThenRangeUnitFireInMessageOrderAndTheEchoShowsBoth) {
    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(
        effect, onMix(Cbor::map({{"gesture", Cbor::trueValue()}, {"rangeUnit", 0.25}})).buffer());
    EXPECT_EQ(effect.events, (Events{"gesture 5 1", "range 5 25", "queue mix"}));
    EXPECT_EQ(echoOf(effect, changes), echoOfOne({"mix"}, effect.params.mix));
}

TEST(UiMessageReader, ConvertsRangeValuesAndNeverStoresNaN) {
    struct RangeCase {
        const char* what;
        Cbor message;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<RangeCase> cases = {
        {"value", onMix(Cbor::map({{"value", 12}})), 12.0},
        {"NaN value", onMix(Cbor::map({{"value", std::numeric_limits<double>::quiet_NaN()}})), 7.5},
        {"text value", onMix(Cbor::map({{"value", "abc"}})), 0.0},
        {"null value", onMix(Cbor::map({{"value", Cbor::null()}})), 0.0},
        {"unit position beyond the range", onMix(Cbor::map({{"rangeUnit", 2.0}})), 200.0},
        {"NaN unit position", onMix(Cbor::map({{"rangeUnit", std::numeric_limits<double>::quiet_NaN()}})),
         7.5},
    };
    for (const RangeCase& c : cases) {
        BoundParams<MixParams> effect;
        effect.params.mix.value = 7.5;
        applyPageEdit(effect, c.message.buffer());
        EXPECT_EQ(effect.params.mix.value, c.expected) << c.what;
    }

    // On a bent curve an infinite position has no value (inf / inf): the value
    // stays and the page is shown where it is.
    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(effect, onLatency(Cbor::map({{"rangeUnit", inf}})).buffer());
    EXPECT_EQ(effect.params.engineConfig.latencyMs.value, 10.0);
    EXPECT_TRUE(changes.isWhole(effect.params.engineConfig.latencyMs));
    EXPECT_TRUE(effect.events.empty());
}

TEST(UiMessageReader, ConvertsSteppedValuesWithoutClamping) {
    struct SteppedCase {
        Cbor value;
        std::int32_t expected;
    };
    const std::vector<SteppedCase> cases = {{5, 5}, {2.9, 2}, {-1, -1}, {"abc", 3}, {Cbor::trueValue(), 21}};
    for (const SteppedCase& c : cases) {
        BoundParams<MixParams> effect;
        effect.params.mode.value = 5;
        applyPageEdit(effect, Cbor::map({{"mode", Cbor::map({{"value", c.value}})}}).buffer());
        EXPECT_EQ(effect.params.mode.value, c.expected);
        const Events expected =
            c.expected == 5 ? Events{} : Events{"stepped 6 " + std::to_string(c.expected), "queue mode"};
        EXPECT_EQ(effect.events, expected);
    }
}

TEST(UiMessageReader, EchoOfAFirstFieldCarriesTheFieldAloneNotItsBlock) {
    // latencyMs shares its address with the engine block that holds it.
    BoundParams<MixParams> effect;
    ASSERT_EQ(static_cast<void*>(&effect.params.engineConfig),
              static_cast<void*>(&effect.params.engineConfig.latencyMs));
    ChangeFilter changes = applyPageEdit(effect, onLatency(Cbor::map({{"rangeUnit", 0.5}})).buffer());

    EXPECT_TRUE(changes.isWhole(effect.params.engineConfig.latencyMs));
    EXPECT_FALSE(changes.isWhole(effect.params.engineConfig));
    EXPECT_TRUE(changes.includes(effect.params.engineConfig));
    EXPECT_TRUE(changes.includes(ChangeFilter::idOf(effect)));
    EXPECT_EQ(echoOf(effect, changes),
              echoOfOne({"engineConfig", "latencyMs"}, effect.params.engineConfig.latencyMs));
}

TEST(UiMessageReader, EchoOfATopLevelSteppedFieldHasNoBlock) {
    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(effect, Cbor::map({{"mode", Cbor::map({{"value", 0}})}}).buffer());
    EXPECT_EQ(effect.events, (Events{"stepped 6 0", "queue mode"}));
    EXPECT_TRUE(changes.isWhole(effect.params.mode));
    EXPECT_FALSE(changes.includes(effect.params.engineConfig));
    EXPECT_EQ(echoOf(effect, changes), echoOfOne({"mode"}, effect.params.mode));
}

TEST(UiMessageReader, EchoOfTwoBlocksFollowsDeclarationOrder) {
    BoundParams<PitchShifterParams> effect;
    ChangeFilter changes = applyPageEdit(
        effect, Cbor::map({{"peaksConfig", Cbor::map({{"smoothing", Cbor::map({{"value", 3.0}})}})},
                           {"engineConfig", Cbor::map({{"overlap", Cbor::map({{"value", 5.0}})}})}})
                    .buffer());
    Bytes expected;
    CborWriter out(expected);
    out.beginObject();
    out.writeText("engineConfig");
    out.beginObject();
    out.writeText("overlap");
    out.beginObject();
    writePageEntries(out, effect.params.engineConfig.overlap);
    out.writeBreak();
    out.writeBreak();
    out.writeText("peaksConfig");
    out.beginObject();
    out.writeText("smoothing");
    out.beginObject();
    writePageEntries(out, effect.params.peaksConfig.smoothing);
    out.writeBreak();
    out.writeBreak();
    out.writeBreak();
    EXPECT_EQ(echoOf(effect, changes), expected);
}

TEST(UiMessageReader, EchoOfTheWholeTopIsTheEntireState) {
    BoundParams<PitchShifterParams> effect;
    ChangeFilter changes;
    changes.insertWhole(ChangeFilter::idOf(effect));
    Bytes entire;
    UiStateWriter(nullptr, entire, true).writeState(ChangeFilter::idOf(effect), effect.params);
    EXPECT_EQ(echoOf(effect, changes), entire);
}

TEST(UiStateWriter, EntireStateHasNamesButNoVersionsAtAnyDepth) {
    BoundParams<FrequencySnapParams> effect;
    Bytes entire;
    UiStateWriter(nullptr, entire, true).writeState(ChangeFilter::idOf(effect), effect.params);

    const Bytes opening = spelled({0xBF, 0x64, "name", 0x78, 0x31});
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), entire.begin()));
    for (const char* absent : {"version", "emphasis", "transientSmoothing"})
        EXPECT_FALSE(containsText(entire, absent)) << absent;
    const Bytes chord = spelled(
        {0x6B, "chordConfig", 0xBF, 0x64, "name", 0x65, "Chord", 0x64, "desc", 0x60, 0x68, "baseNote", 0xBF});
    EXPECT_NE(std::search(entire.begin(), entire.end(), chord.begin(), chord.end()), entire.end());
    EXPECT_EQ(entire.back(), 0xFF);
}

TEST(UiMessageReader, MessagesThatAddressNoValueChangeNothing) {
    const std::vector<std::pair<const char*, Cbor>> messages = {
        {"null block", Cbor::map({{"engineConfig", Cbor::null()}})},
        {"number block", Cbor::map({{"engineConfig", 5}})},
        {"null parameter", Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", Cbor::null()}})}})},
        {"hidden emphasis",
         Cbor::map({{"engineConfig", Cbor::map({{"emphasis", Cbor::map({{"value", 3.0}})}})}})},
        {"writer-only keys", Cbor::map({{"version", 0}, {"name", "x"}, {"$type", "y"}})},
        {"number key", Cbor::map({{1, Cbor::map({})}})},
        {"block of another effect",
         Cbor::map({{"gains", Cbor::map({{"attack", Cbor::map({{"value", 2.0}})}})}})},
        {"present value", onMix(Cbor::map({{"value", 5.0}}))},
        {"not a map", Cbor::array({onMix(Cbor::map({{"value", 9.0}}))})},
    };
    for (const auto& [what, message] : messages) {
        BoundParams<MixParams> effect;
        const ChangeFilter changes = applyPageEdit(effect, message.buffer());
        EXPECT_TRUE(changes.empty()) << what;
        EXPECT_TRUE(effect.events.empty()) << what;
        EXPECT_EQ(effect.params.engineConfig.emphasis.value, 12.0) << what;
    }
}

TEST(UiMessageReader, AppliesWhatPrecedesDamageAndEchoesIt) {
    // {"mix": {"value": 9.0}, "mode" <break>: the second value is missing.
    Bytes message = Cbor::indefiniteMap({{"mix", Cbor::map({{"value", 9.0}})}}).bytes();
    message.pop_back();
    const Bytes tail = spelled({0x64, "mode", 0xFF});
    message.insert(message.end(), tail.begin(), tail.end());

    BoundParams<MixParams> effect;
    ChangeFilter changes = applyPageEdit(effect, message);
    EXPECT_EQ(effect.events, (Events{"range 5 9", "queue mix"}));
    EXPECT_EQ(echoOf(effect, changes), echoOfOne({"mix"}, effect.params.mix));

    // Cut inside the second of three changes.
    const Cbor three =
        Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", Cbor::map({{"value", 3.0}})},
                                               {"overlap", Cbor::map({{"value", 5.0}})},
                                               {"resolution", Cbor::map({{"value", 30.0}})}})}});
    BoundParams<MixParams> cut;
    applyPageEdit(cut, three.cutShort(40));
    EXPECT_EQ(cut.events, (Events{"range 0 3", "queue engineConfig/latencyMs"}));
}

} // namespace
} // namespace zelvane::test
