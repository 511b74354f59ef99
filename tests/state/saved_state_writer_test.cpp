#include "params/effect_params.h"
#include "state/state_writer.h"
#include "tests/state/state_test_support.h"
#include "tests/support/cbor_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace zelvane::test {
namespace {

template <class Params>
class SavedState : public ::testing::Test {};

using AllEffectParams =
    ::testing::Types<PitchShifterParams, OctaverParams, CleanupParams, ChorusSpectralParams,
                     ChorusDetuneParams, TransientsParams, SwellParams, DecayScaleParams, FrequencySnapParams,
                     ShepardDropParams>;
TYPED_TEST_SUITE(SavedState, AllEffectParams);

template <class Params>
std::size_t expectedDocumentSize();
template <>
std::size_t expectedDocumentSize<PitchShifterParams>() {
    return 683;
}
template <>
std::size_t expectedDocumentSize<OctaverParams>() {
    return 383;
}
template <>
std::size_t expectedDocumentSize<CleanupParams>() {
    return 277;
}
template <>
std::size_t expectedDocumentSize<ChorusSpectralParams>() {
    return 603;
}
template <>
std::size_t expectedDocumentSize<ChorusDetuneParams>() {
    return 368;
}
template <>
std::size_t expectedDocumentSize<TransientsParams>() {
    return 413;
}
template <>
std::size_t expectedDocumentSize<SwellParams>() {
    return 331;
}
template <>
std::size_t expectedDocumentSize<DecayScaleParams>() {
    return 395;
}
template <>
std::size_t expectedDocumentSize<FrequencySnapParams>() {
    return 667;
}
template <>
std::size_t expectedDocumentSize<ShepardDropParams>() {
    return 389;
}

// Every parameter at a random value inside its declared range.
template <class Params>
void randomiseInRange(BoundParams<Params>& bound, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (const HostParamRecord& entry : bound.hostList) {
        if (entry.rangeField) {
            std::uniform_real_distribution<double> inRange(entry.rangeInfo->low, entry.rangeInfo->high);
            entry.rangeField->value = inRange(random);
        } else {
            std::uniform_int_distribution<std::int32_t> inRange(entry.steppedInfo->low,
                                                                entry.steppedInfo->high);
            entry.steppedField->value = inRange(random);
        }
    }
}

TYPED_TEST(SavedState, FreshDocumentHasThePinnedSizeAndFraming) {
    BoundParams<TypeParam> fresh;
    const Bytes document = savedState(fresh.params);

    EXPECT_EQ(document.size(), expectedDocumentSize<TypeParam>());
    const Bytes opening = {0xBF, 0x64, 'n', 'a', 'm', 'e'};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), document.begin()));
    EXPECT_EQ(document[document.size() - 2], 0xFF);
    EXPECT_EQ(document.back(), 0xFF);
    for (const char* absent : {"analysisSpectrum", "emphasis", "transientSmoothing", "$type"})
        EXPECT_FALSE(containsText(document, absent)) << absent;
}

TYPED_TEST(SavedState, TwoSavesAreIdentical) {
    BoundParams<TypeParam> bound;
    randomiseInRange(bound, 7);
    EXPECT_EQ(savedState(bound.params), savedState(bound.params));
}

TYPED_TEST(SavedState, LoadingIntoAFreshInstanceRestoresTheSameDocument) {
    for (std::uint32_t seed : {0u, 1u, 2u}) {
        BoundParams<TypeParam> source;
        if (seed != 0) randomiseInRange(source, seed);
        const Bytes document = savedState(source.params);

        BoundParams<TypeParam> restored;
        loadState(restored, document);
        EXPECT_EQ(savedState(restored.params), document) << "seed " << seed;
    }
}

TEST(SavedStateWriter, BlockEntriesTakeThePinnedSizes) {
    PitchShifterParams pitch;
    ChorusDetuneParams chorusDetune;
    ChorusSpectralParams chorusSpectral;
    FrequencySnapParams snap;
    DecayScaleParams decay;
    OctaverParams octaver;
    ShepardDropParams shepard;
    SwellParams swell;
    TransientsParams transients;
    struct BlockCase {
        const char* key;
        std::size_t size;
        std::function<void(SavedStateWriter&)> write;
    };
    const std::vector<BlockCase> cases = {
        {"engineConfig", 166, [&](auto& w) { w.block("engineConfig", pitch.engineConfig); }},
        {"peaksConfig", 76, [&](auto& w) { w.block("peaksConfig", pitch.peaksConfig); }},
        {"gainsConfig", 172, [&](auto& w) { w.block("gainsConfig", pitch.gainsConfig); }},
        {"peakShifterConfig", 100, [&](auto& w) { w.block("peakShifterConfig", pitch.peakShifterConfig); }},
        {"timbreConfig", 69, [&](auto& w) { w.block("timbreConfig", pitch.timbreConfig); }},
        {"chorusConfig", 147, [&](auto& w) { w.block("chorusConfig", chorusDetune.chorusConfig); }},
        {"chorusConfig", 138, [&](auto& w) { w.block("chorusConfig", chorusSpectral.chorusConfig); }},
        {"chordConfig", 159, [&](auto& w) { w.block("chordConfig", snap.chordConfig); }},
        {"decay", 160, [&](auto& w) { w.block("decay", decay.decay); }},
        {"octaves", 134, [&](auto& w) { w.block("octaves", octaver.octaves); }},
        {"shepard", 126, [&](auto& w) { w.block("shepard", shepard.shepard); }},
        {"swell", 128, [&](auto& w) { w.block("swell", swell.swell); }},
        {"envelopeConfig", 99, [&](auto& w) { w.block("envelopeConfig", transients.envelopeConfig); }},
        {"gains", 105, [&](auto& w) { w.block("gains", transients.gains); }},
    };
    for (const BlockCase& c : cases) {
        Bytes bytes;
        SavedStateWriter writer(bytes);
        c.write(writer);
        EXPECT_EQ(bytes.size(), c.size) << c.key;
    }
}

TEST(SavedStateWriter, WritesTheTimbreBlockByteForByte) {
    PitchShifterParams pitch;
    Bytes bytes;
    SavedStateWriter writer(bytes);
    writer.block("timbreConfig", pitch.timbreConfig);

    const Bytes expected = spelled({
        0x6C, "timbreConfig", 0xBF, 0x64, "name",  0x66, "Timbre", 0x64, "desc", 0x60, 0x67, "version", 0x00,
        0x69, "smoothing",    0xBF, 0x65, "value", 0xFB, 0x3F,     0xF0, 0,      0,    0,    0,         0,
        0,    0xFF,           0xFF,
    });
    EXPECT_EQ(bytes, expected);
}

TEST(SavedStateWriter, PitchShifterDocumentBeginsWithItsNameAndEngineBlock) {
    PitchShifterParams pitch;
    const Bytes document = savedState(pitch);
    const Bytes opening = spelled({
        0xBF,
        0x64,
        "name",
        0x76,
        "Zelvane: Pitch Shifter",
        0x64,
        "desc",
        0x60,
        0x67,
        "version",
        0x00,
        0x6C,
        "engineConfig",
        0xBF,
    });
    ASSERT_GE(document.size(), opening.size());
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), document.begin()));
}

TEST(SavedStateWriter, ChordBlockHasNoVersion) {
    FrequencySnapParams snap;
    const Bytes document = savedState(snap);
    const Bytes chordOpening = spelled(
        {0x6B, "chordConfig", 0xBF, 0x64, "name", 0x65, "Chord", 0x64, "desc", 0x60, 0x68, "baseNote"});
    EXPECT_NE(std::search(document.begin(), document.end(), chordOpening.begin(), chordOpening.end()),
              document.end());
}

TEST(SavedStateWriter, WritesSteppedValuesAsShortestIntegers) {
    struct IntegerCase {
        std::int32_t value;
        Bytes encoded;
    };
    const std::vector<IntegerCase> cases = {
        {0, {0x00}},   {-1, {0x20}},  {23, {0x17}},        {24, {0x18, 0x18}},
        {-12, {0x2B}}, {-24, {0x37}}, {-25, {0x38, 0x18}}, {500, {0x19, 0x01, 0xF4}},
    };
    for (const IntegerCase& c : cases) {
        ParamStepped param(c.value);
        Bytes bytes;
        SavedStateWriter writer(bytes);
        writer.field("x", param);
        Bytes expected = {0x61, 'x', 0xBF, 0x65, 'v', 'a', 'l', 'u', 'e'};
        expected.insert(expected.end(), c.encoded.begin(), c.encoded.end());
        expected.push_back(0xFF);
        EXPECT_EQ(bytes, expected) << c.value;
    }
}

TEST(SavedStateWriter, WritesEveryRealAsNineBytes) {
    ParamRange param(10.0);
    Bytes bytes;
    SavedStateWriter writer(bytes);
    writer.field("x", param);
    const Bytes expected = {0x61, 'x',  0xBF, 0x65, 'v', 'a', 'l', 'u', 'e', 0xFB,
                            0x40, 0x24, 0,    0,    0,   0,   0,   0,   0xFF};
    EXPECT_EQ(bytes, expected);
}

TEST(SavedStateWriter, EmptiesTheBufferButKeepsItsCapacity) {
    CleanupParams cleanup;
    Bytes bytes(4096, 0x00);
    const std::size_t capacity = bytes.capacity();
    SavedStateWriter::writeState(cleanup, bytes);
    EXPECT_EQ(bytes.size(), 277u);
    EXPECT_EQ(bytes.capacity(), capacity);
}

} // namespace
} // namespace zelvane::test
