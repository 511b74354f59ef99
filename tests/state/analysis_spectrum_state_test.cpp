/*
 * Tests how the analysis record of an effect's state is written to CBOR and read back from page
 * edits. SwellWithSpectrum adds a Spectrum under "analysisSpectrum" to Swell's state, so both the
 * writers and the readers meet it. The writer tests compare bytes and check that hz is written
 * only while hzChanged is set, and that writing clears the flag. The reader tests apply edits
 * through applyPageEdit and check the resulting vectors, the ChangeFilter they produce, that
 * announced sizes never outgrow the message, and that a state load ignores the record.
 */
#include "params/effect_params.h"
#include "tests/state/state_test_support.h"
#include "tests/support/cbor_value.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane::test {
namespace {

// The shape of an effect's analysis record, as the readers and writers see it.
struct Spectrum {
    // A list of rows of floats; rows may differ in length, and a row may be empty.
    std::vector<std::vector<float>> energy;
    // While set, the next write includes hz, and that write clears it. Any entry a reader applies
    // also clears it.
    bool hzChanged = true;
    std::vector<float> hz;
};

// state registers the base parameters first, so the analysis record is the last entry of the
// entire state.
struct SwellWithSpectrum : SwellParams {
    Spectrum analysisSpectrum;

    template <class Storage>
    void state(Storage& s) {
        SwellParams::state(s);
        s.analysisSpectrum("analysisSpectrum", analysisSpectrum);
    }
};

// writeMetersBody also clears hzChanged, which is why a second call gives different bytes.
Bytes metersBody(Spectrum& spectrum) {
    Bytes bytes;
    writeMetersBody(bytes, spectrum);
    return bytes;
}

Bytes entireState(BoundParams<SwellWithSpectrum>& effect) {
    Bytes bytes;
    UiStateWriter(nullptr, bytes, true).writeState(ChangeFilter::idOf(effect), effect.params);
    return bytes;
}

// Wraps the record under "analysisSpectrum" and applies it as a page edit, returning what it
// changed.
ChangeFilter editSpectrum(BoundParams<SwellWithSpectrum>& effect, const Cbor& record) {
    return applyPageEdit(effect, Cbor::map({{"analysisSpectrum", record}}).buffer());
}

// Returns bytes.size() when the part is absent, because std::search then gives end.
std::size_t find(const Bytes& bytes, const Bytes& part) {
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) -
                                    bytes.begin());
}

TEST(AnalysisSpectrumWriter, WritesTheMetersBodyByteForByteAndHzOnlyOnce) {
    Spectrum spectrum{{{1.0f, 0.5f}}, true, {100.0f, 200.0f}};
    const Bytes expected = spelled({
        0xBF, 0x70,       "analysisSpectrum",
        0xBF, 0x65,       "$type",
        0x68, "Spectrum", 0x62,
        "hz", 0xD8,       0x55,
        0x48, 0x00,       0x00,
        0xC8, 0x42,       0x00,
        0x00, 0x48,       0x43,
        0x66, "energy",   0x81,
        0xD8, 0x55,       0x48,
        0x00, 0x00,       0x80,
        0x3F, 0x00,       0x00,
        0x00, 0x3F,       0xFF,
        0xFF,
    });
    // hzChanged is set here, so hz is written, and then the flag is cleared.
    EXPECT_EQ(metersBody(spectrum), expected);
    EXPECT_FALSE(spectrum.hzChanged);

    const Bytes energyOnly = spelled({
        0xBF, 0x70, "analysisSpectrum",
        0xBF, 0x66, "energy",
        0x81, 0xD8, 0x55,
        0x48, 0x00, 0x00,
        0x80, 0x3F, 0x00,
        0x00, 0x00, 0x3F,
        0xFF, 0xFF,
    });
    // The flag is now clear, so the same spectrum is written without hz.
    EXPECT_EQ(metersBody(spectrum), energyOnly);

    // With no rows, energy is still written, as an empty array.
    Spectrum empty{{}, false, {}};
    EXPECT_EQ(metersBody(empty),
              spelled({0xBF, 0x70, "analysisSpectrum", 0xBF, 0x66, "energy", 0x80, 0xFF, 0xFF}));
}

TEST(AnalysisSpectrumWriter, EntireStateCarriesHzOnceBeforeOrAfterTheEnergy) {
    for (const bool news : {true, false}) {
        BoundParams<SwellWithSpectrum> effect;
        effect.params.analysisSpectrum = {{{1.0f}}, news, {100.0f}};
        // Copied before writing, because the write clears hzChanged; the tail below is written
        // from the copy's flag.
        Spectrum copy = effect.params.analysisSpectrum;
        const Bytes entire = entireState(effect);
        const std::size_t hz = find(entire, spelled({0x62, "hz"}));
        const std::size_t energy = find(entire, spelled({0x66, "energy"}));
        ASSERT_LT(hz, entire.size());
        ASSERT_LT(energy, entire.size());
        EXPECT_EQ(hz < energy, news);
        // Searching past the three bytes of the first hz key must come up empty, which find
        // reports as the length of that suffix.
        EXPECT_EQ(find(Bytes(entire.begin() + static_cast<std::ptrdiff_t>(hz + 3), entire.end()),
                       spelled({0x62, "hz"})),
                  entire.size() - hz - 3)
            << "hz written twice";
        EXPECT_FALSE(effect.params.analysisSpectrum.hzChanged);

        Bytes tail = spelled({0x70, "analysisSpectrum"});
        UiStateWriter(nullptr, tail, true).writeAnalysisSpectrumMap(copy);
        tail.push_back(0xFF);
        // The record, followed by the byte that closes the outer map, must end the entire state.
        EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), entire.rbegin())) << "the record comes last";
    }
}

TEST(AnalysisSpectrumReader, ReadsVectorsFromArraysAndTypedArraysWithoutMarking) {
    struct VectorCase {
        const char* what;
        Cbor hz;
        std::vector<float> expected;
    };
    // Arrays and typed arrays replace hz, and non-numbers such as "x" read as 0. An index map
    // overwrites existing positions. Keys past the end, negative keys, keys with a letter, empty
    // keys, float keys and a bare number all leave 10, 20, 30 as they were.
    const std::vector<VectorCase> cases = {
        {"array", Cbor::array({100, 200}), {100.0f, 200.0f}},
        {"indefinite array", Cbor::indefiniteArray({1, 2, 3}), {1.0f, 2.0f, 3.0f}},
        {"numbers of any kind",
         Cbor::array({-1, Cbor::float32(0.5f), 0.25, "x"}),
         {-1.0f, 0.5f, 0.25f, 0.0f}},
        {"uint8 typed array", Cbor::tagged(64, Cbor::raw({0x43, 1, 2, 3})), {1.0f, 2.0f, 3.0f}},
        {"float32 typed array", Cbor::float32Array({1.5f, 2.5f, 3.5f}), {1.5f, 2.5f, 3.5f}},
        {"overwriting index map", Cbor::map({{"1", 7.0}}), {10.0f, 7.0f, 30.0f}},
        {"position past the end", Cbor::map({{5, 1.0}}), {10.0f, 20.0f, 30.0f}},
        {"negative key", Cbor::map({{-1, 1.0}}), {10.0f, 20.0f, 30.0f}},
        {"key with a letter", Cbor::map({{"x1", 1.0}}), {10.0f, 20.0f, 30.0f}},
        {"empty text key", Cbor::map({{"", 1.0}}), {10.0f, 20.0f, 30.0f}},
        {"float key", Cbor::map({{2.0, 1.0}}), {10.0f, 20.0f, 30.0f}},
        {"number", Cbor(4), {10.0f, 20.0f, 30.0f}},
    };
    for (const VectorCase& c : cases) {
        BoundParams<SwellWithSpectrum> effect;
        effect.params.analysisSpectrum = {{}, true, {10.0f, 20.0f, 30.0f}};
        const ChangeFilter changes = editSpectrum(effect, Cbor::map({{"hz", c.hz}}));
        EXPECT_EQ(effect.params.analysisSpectrum.hz, c.expected) << c.what;
        // Overwrites that keep hz's size report no change, yet hzChanged, which started set, is
        // cleared.
        EXPECT_TRUE(changes.empty()) << c.what;
        EXPECT_FALSE(effect.params.analysisSpectrum.hzChanged) << c.what;
    }
}

TEST(AnalysisSpectrumReader, AppendingThroughAnIndexMapIsAChangeEchoedWhole) {
    // 3, "3" and "03" all name position 3, hz's size, so each appends.
    for (const Cbor& position : {Cbor(3), Cbor("3"), Cbor("03")}) {
        BoundParams<SwellWithSpectrum> effect;
        effect.params.analysisSpectrum = {{}, false, {10.0f, 20.0f, 30.0f}};
        ChangeFilter changes = editSpectrum(effect, Cbor::map({{"hz", Cbor::map({{position, 5.0}})}}));
        EXPECT_EQ(effect.params.analysisSpectrum.hz, (std::vector<float>{10.0f, 20.0f, 30.0f, 5.0f}));
        // A change of size marks the whole record changed, not just one value.
        EXPECT_TRUE(changes.isWhole(effect.params.analysisSpectrum));
        EXPECT_TRUE(changes.includes(ChangeFilter::idOf(effect)));

        Bytes echoed = echoOf(effect, changes);
        // The expected bytes come from a second writer with the flag clear, so the echo must match
        // the whole record as that writer writes it.
        effect.params.analysisSpectrum.hzChanged = false;
        Bytes expected = spelled({0xBF, 0x70, "analysisSpectrum"});
        UiStateWriter full(nullptr, expected, true);
        full.writeAnalysisSpectrumMap(effect.params.analysisSpectrum);
        expected.push_back(0xFF);
        EXPECT_EQ(echoed, expected);
    }
    // Entries apply in order: 4 is past the end until 3 has been appended.
    BoundParams<SwellWithSpectrum> effect;
    effect.params.analysisSpectrum = {{}, false, {10.0f, 20.0f, 30.0f}};
    // Traced: 4 is past the end of size 3 and is ignored; 3 appends 1.0, making size 4; then 4
    // appends 2.0.
    editSpectrum(effect, Cbor::map({{"hz", Cbor::map({{4, 2.0}, {3, 1.0}, {4, 2.0}})}}));
    EXPECT_EQ(effect.params.analysisSpectrum.hz, (std::vector<float>{10.0f, 20.0f, 30.0f, 1.0f, 2.0f}));
}

TEST(AnalysisSpectrumReader, ReadsEnergyRowsAsArraysOrIndexMaps) {
    BoundParams<SwellWithSpectrum> effect;
    Spectrum& spectrum = effect.params.analysisSpectrum;
    // An array replaces all five rows with three, read from an array, a typed array and an empty
    // array.
    spectrum = {std::vector<std::vector<float>>(5, {1.0f}), false, {}};
    editSpectrum(effect, Cbor::map({{"energy", Cbor::array({Cbor::array({1}), Cbor::float32Array({2.0f}),
                                                            Cbor::array({})})}}));
    EXPECT_EQ(spectrum.energy, (std::vector<std::vector<float>>{{1.0f}, {2.0f}, {}}));
    editSpectrum(effect,
                 Cbor::map({{"energy", Cbor::indefiniteArray({Cbor::array({4}), Cbor::array({5})})}}));
    EXPECT_EQ(spectrum.energy, (std::vector<std::vector<float>>{{4.0f}, {5.0f}}));

    // Key "0" overwrites row 0 without a change; key 2 then equals the row count of 2 and appends
    // a third row, which marks the record and energy changed but not energy as a whole.
    ChangeFilter overwrite =
        editSpectrum(effect, Cbor::map({{"energy", Cbor::map({{"0", Cbor::float32Array({6.0f, 7.0f})}})}}));
    EXPECT_EQ(spectrum.energy[0], (std::vector<float>{6.0f, 7.0f}));
    EXPECT_TRUE(overwrite.empty());

    ChangeFilter append = editSpectrum(effect, Cbor::map({{"energy", Cbor::map({{2, Cbor::array({8})}})}}));
    EXPECT_EQ(spectrum.energy.size(), 3u);
    EXPECT_TRUE(append.isWhole(spectrum));
    EXPECT_TRUE(append.includes(spectrum.energy));
    EXPECT_FALSE(append.isWhole(spectrum.energy));
}

TEST(AnalysisSpectrumReader, AnyEntryClearsTheBandNewsAndOtherKeysReadNothing) {
    BoundParams<SwellWithSpectrum> effect;
    effect.params.analysisSpectrum = {{{1.0f}}, true, {10.0f}};
    // A key other than hz or energy sets nothing, yet still clears the flag.
    const ChangeFilter changes = editSpectrum(effect, Cbor::map({{"$type", "Spectrum"}}));
    EXPECT_FALSE(effect.params.analysisSpectrum.hzChanged);
    EXPECT_EQ(effect.params.analysisSpectrum.hz, std::vector<float>{10.0f});
    EXPECT_TRUE(changes.empty());

    const Spectrum before = effect.params.analysisSpectrum;
    // A record wrapped in a tag is not read at all.
    editSpectrum(effect, Cbor::tagged(55799, Cbor::map({{"hz", Cbor::array({1})}})));
    EXPECT_EQ(effect.params.analysisSpectrum.hz, before.hz) << "a tagged record is passed over";
}

TEST(AnalysisSpectrumReader, NeverSizesAVectorBeyondTheMessage) {
    // An array announcing 2^32 items, a typed array announcing 2^32 bytes and
    // an energy array announcing 2^32 rows, each followed by three bytes.
    const std::vector<std::pair<const char*, Cbor>> claims = {
        {"hz array", Cbor::map({{"hz", Cbor::raw({0x9A, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3})}})},
        {"hz typed array",
         Cbor::map({{"hz", Cbor::raw({0xD8, 0x55, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3})}})},
        {"energy rows", Cbor::map({{"energy", Cbor::raw({0x9A, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x01, 0x80})}})},
    };
    // Each announced count is followed by only three bytes, so a reader that sizes by the message
    // keeps every vector at three items or fewer.
    for (const auto& [what, record] : claims) {
        BoundParams<SwellWithSpectrum> effect;
        editSpectrum(effect, record);
        const Spectrum& spectrum = effect.params.analysisSpectrum;
        EXPECT_LE(spectrum.hz.size(), 3u) << what;
        EXPECT_LE(spectrum.energy.size(), 3u) << what;
    }
}

TEST(StateLoadReader, NeverReadsTheAnalysisRecord) {
    BoundParams<SwellWithSpectrum> effect;
    effect.params.analysisSpectrum = {{}, true, {10.0f}};
    // A state load leaves both hz and its flag untouched.
    loadState(effect, Cbor::map({{"analysisSpectrum", Cbor::map({{"hz", Cbor::array({1, 2})}})}}).buffer());
    EXPECT_EQ(effect.params.analysisSpectrum.hz, std::vector<float>{10.0f});
    EXPECT_TRUE(effect.params.analysisSpectrum.hzChanged);
}

} // namespace
} // namespace zelvane::test
