/*
 * Tests WebUiEffect, which wraps an audio effect and links its parameters to a web page through a
 * message queue. Some checks run over all ten effects and others on PitchShifter and DecayScale in
 * detail. Messages are CBOR. An entire state is an indefinite map that opens with a name entry. A
 * path message nests one parameter's entries in single-entry maps along its key path. Framed
 * messages are two-item arrays such as state or meters. The helpers drain through flushWebQueue,
 * whose callback reports whether the page took each message, and build the expected bytes with
 * CborWriter and the page-entry writers.
 */
#include "editor/web_ui_effect.h"
#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"
#include "effects/swell.h"
#include "effects/transients.h"
#include "state/param_page_form.h"
#include "tests/support/cbor_value.h"
#include "tests/support/effect_render.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace zelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where a drain's messages go: to the page, to a host that refuses them, or
// nowhere, as when neither a view nor the host shows the page.
enum class Route { page, refused, none };

// The messages that reached the page.
template <class Effect>
std::vector<Bytes> drain(WebUiEffect<Effect>& webUi, Route route = Route::page) {
    std::vector<Bytes> sent;
    webUi.flushWebQueue([&](const Bytes& bytes) {
        // Only Route::page keeps the message and returns true; refused and none both return false,
        // which the meters test uses to check that an untaken message does not count as sent.
        if (route == Route::page) sent.push_back(bytes);
        return route == Route::page;
    });
    return sent;
}

CborItem itemOf(const Bytes& bytes) {
    // Decodes the first CBOR item in the bytes, the form these tests pass to applyStateMessage as
    // a page edit.
    return CborItem::fromCursor(CborCursor::decodeHead(bytes.data(), bytes.data() + bytes.size()));
}

Bytes prefixed(const char* frame, const Bytes& body) {
    // 0x82 opens a CBOR array of two items: the frame name as text, then the body appended
    // unchanged, which must itself be one encoded item.
    Bytes bytes = {0x82};
    CborWriter(bytes).writeText(frame);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// ["meters", body] as the page receives it for `spectrum`.
Bytes metersMessageOf(PageSpectrum spectrum) {
    Bytes body;
    writeMetersBody(body, spectrum);
    return prefixed("meters", body);
}

bool startsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

template <class Effect>
Bytes entireStateOf(WebUiEffect<Effect>& webUi) {
    // An empty result means the request's drain delivered nothing to the page.
    webUi.requestEntireState();
    const std::vector<Bytes> sent = drain(webUi);
    return sent.empty() ? Bytes{} : sent.front();
}

template <class Effect>
class EveryEffect : public ::testing::Test {};

using AllEffects = ::testing::Types<PitchShifterEffect, OctaverEffect, CleanupEffect, ChorusSpectralEffect,
                                    ChorusDetuneEffect, TransientsEffect, SwellEffect, DecayScaleEffect,
                                    FrequencySnapEffect, ShepardDropEffect>;
TYPED_TEST_SUITE(EveryEffect, AllEffects);

// The byte size of each effect's default saved document, pinned so that any change to its
// parameters, names or encoding shows up as a failure.
template <class Effect>
std::size_t savedSize();
template <>
std::size_t savedSize<PitchShifterEffect>() {
    return 683;
}
template <>
std::size_t savedSize<OctaverEffect>() {
    return 383;
}
template <>
std::size_t savedSize<CleanupEffect>() {
    return 277;
}
template <>
std::size_t savedSize<ChorusSpectralEffect>() {
    return 603;
}
template <>
std::size_t savedSize<ChorusDetuneEffect>() {
    return 368;
}
template <>
std::size_t savedSize<TransientsEffect>() {
    return 413;
}
template <>
std::size_t savedSize<SwellEffect>() {
    return 331;
}
template <>
std::size_t savedSize<DecayScaleEffect>() {
    return 395;
}
template <>
std::size_t savedSize<FrequencySnapEffect>() {
    return 667;
}
template <>
std::size_t savedSize<ShepardDropEffect>() {
    return 389;
}

TYPED_TEST(EveryEffect, StartsBoundWithTheEntireStateDueAndItsEditorSize) {
    WebUiEffect<TypeParam> webUi;
    // Construction sets the wrapper as owner of every parameter and sizes the editor: 1000 by 480
    // for DecayScale, 700 by 420 for the rest.
    for (const ParamRange* param : webUi.audioEffect.rangeParams) EXPECT_EQ(param->owner, &webUi);
    for (const ParamStepped* param : webUi.audioEffect.steppedParams) EXPECT_EQ(param->owner, &webUi);
    const bool wide = std::is_same_v<TypeParam, DecayScaleEffect>;
    EXPECT_EQ(webUi.editorWidth, wide ? 1000u : 700u);
    EXPECT_EQ(webUi.editorHeight, wide ? 480u : 420u);

    // A new wrapper already has the entire state due in slot 0, so a parameter update claims no
    // further slot.
    EXPECT_EQ(webUi.webQueue.writeCounter, 1u);
    EXPECT_TRUE(webUi.webQueue.sendEntireState);
    EXPECT_TRUE(webUi.webQueue.slots[0].busy());
    webUi.audioEffect.rangeParams[0]->queueWebUpdate();
    EXPECT_EQ(webUi.webQueue.writeCounter, 1u);

    const std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 1u);
    // 0xBF opens an indefinite-length map and 0x64 a four-byte text key, so the entire state
    // begins with the name entry; it includes the analysis spectrum but no version key.
    EXPECT_TRUE(startsWith(sent[0], Bytes{0xBF, 0x64, 'n', 'a', 'm', 'e'}));
    EXPECT_TRUE(containsText(sent[0], "analysisSpectrum"));
    EXPECT_FALSE(containsText(sent[0], "version"));
}

TYPED_TEST(EveryEffect, SavesThePinnedDocumentAndRestoresItExactly) {
    WebUiEffect<TypeParam> source;
    Bytes fresh;
    ASSERT_TRUE(source.saveState(fresh));
    // Unlike the entire state, the saved document leaves out the analysis spectrum.
    EXPECT_EQ(fresh.size(), savedSize<TypeParam>());
    EXPECT_FALSE(containsText(fresh, "analysisSpectrum"));

    // Seed 11 gives the same values on every run, each drawn within its parameter's low and high
    // bounds; a restore that altered any of them would change the re-saved bytes.
    std::mt19937 random(11);
    for (ParamRange* param : source.audioEffect.rangeParams)
        param->value = std::uniform_real_distribution<double>(param->info->low, param->info->high)(random);
    for (ParamStepped* param : source.audioEffect.steppedParams)
        param->value =
            std::uniform_int_distribution<std::int32_t>(param->info->low, param->info->high)(random);
    Bytes saved;
    ASSERT_TRUE(source.saveState(saved));

    WebUiEffect<TypeParam> restored;
    restored.loadState(saved);
    Bytes again;
    ASSERT_TRUE(restored.saveState(again));
    EXPECT_EQ(again, saved);
}

TEST(WebUiEffect, PathMessageWrapsThePageObjectInItsKeyPath) {
    WebUiEffect<PitchShifterEffect> webUi;
    drain(webUi);
    ParamRange& latency = webUi.audioEffect.effect.engineConfig.latencyMs;
    latency.value = 12.0;
    latency.queueWebUpdate();

    const std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 1u);
    // 0xA1 is a one-entry map, and 0x6C and 0x69 are text keys of 12 and 9 bytes. The parameter's
    // own map, opened with 0xBF, sits under engineConfig and then latencyMs.
    Bytes expected = {0xA1, 0x6C, 'e',  'n', 'g', 'i', 'n', 'e', 'C', 'o', 'n', 'f', 'i',
                      'g',  0xA1, 0x69, 'l', 'a', 't', 'e', 'n', 'c', 'y', 'M', 's', 0xBF};
    CborWriter out(expected);
    writePageEntries(out, latency);
    out.writeBreak();
    EXPECT_EQ(sent[0], expected);
}

TEST(WebUiEffect, LoadingQueuesPathMessagesThatOneEntireStateReplaces) {
    WebUiEffect<PitchShifterEffect> webUi;
    drain(webUi);
    const Bytes document = Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", Cbor::map({{"value", 12.0}})},
                                                                  {"overlap", Cbor::map({{"value", 5.0}})}})},
                                      {"channelMode", Cbor::map({{"value", 0}})}})
                               .buffer();
    webUi.loadState(document);
    // Each of the three values in the document claims a slot for its path message, and the
    // entire-state request claims a fourth; the drain then sends only the entire state.
    EXPECT_EQ(webUi.webQueue.writeCounter, 1u + 4u) << "three path messages and the request";
    EXPECT_EQ(webUi.audioEffect.effect.channelMode.value, 0);

    std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(startsWith(sent[0], Bytes{0xBF, 0x64, 'n', 'a', 'm', 'e'}));

    const std::uint64_t claims = webUi.webQueue.writeCounter;
    // The same document again changes no value, so only the request claims a slot.
    webUi.loadState(document);
    EXPECT_EQ(webUi.webQueue.writeCounter, claims + 1) << "only the request";
    EXPECT_EQ(drain(webUi).size(), 1u);
}

TEST(WebUiEffect, EveryLoadEndsInOneEntireStateWhateverTheBuffer) {
    // 55799 is CBOR's self-describe tag and is accepted around the document. An empty buffer and a
    // top-level array leave timbreCorrection at 0.0, and the 0xFF after a complete map is ignored.
    const Bytes tagged =
        Cbor::tagged(55799, Cbor::map({{"timbreCorrection", Cbor::map({{"value", 0.5}})}})).buffer();
    Bytes followed = Cbor::map({{"timbreCorrection", Cbor::map({{"value", 0.25}})}}).bytes();
    followed.push_back(0xFF); // bytes after the document are never read
    const std::vector<std::pair<Bytes, double>> buffers = {
        {{}, 0.0}, {Cbor::array({1}).buffer(), 0.0}, {tagged, 0.5}, {followed, 0.25}};
    for (const auto& [buffer, timbre] : buffers) {
        WebUiEffect<PitchShifterEffect> webUi;
        drain(webUi);
        webUi.loadState(buffer);
        EXPECT_EQ(webUi.audioEffect.effect.timbreCorrection.value, timbre);
        // Every load, applied or not, ends in exactly one drained message and a cleared flag.
        EXPECT_EQ(drain(webUi).size(), 1u);
        EXPECT_FALSE(webUi.webQueue.sendEntireState);
    }
}

TEST(WebUiEffect, LoadingWhileTheEntireStateIsDueClaimsNoSlot) {
    WebUiEffect<PitchShifterEffect> webUi;
    // The new wrapper's entire state is still due, so the load sets the value but claims no slot.
    webUi.loadState(Cbor::map({{"timbreCorrection", Cbor::map({{"value", 0.5}})}}).buffer());
    EXPECT_EQ(webUi.audioEffect.effect.timbreCorrection.value, 0.5);
    EXPECT_EQ(webUi.webQueue.writeCounter, 1u);
}

TEST(WebUiEffect, APageEditFiresTheHookAndSendsPathMessageThenEcho) {
    WebUiEffect<PitchShifterEffect> webUi;
    std::vector<std::string> hooks;
    webUi.onSteppedValueChange = [&](std::size_t index, std::int32_t value) {
        hooks.push_back(std::to_string(index) + "=" + std::to_string(value));
    };
    drain(webUi);
    ParamStepped& channelMode = webUi.audioEffect.effect.channelMode;
    // The hook gets the parameter's index and its new value; index 5 is set by hand so the call
    // reads 5=0.
    channelMode.index = 5;
    webUi.applyStateMessage(itemOf(Cbor::map({{"channelMode", Cbor::map({{"value", 0}})}}).buffer()));
    EXPECT_EQ(hooks, std::vector<std::string>{"5=0"});

    // First comes the path message, a one-entry map keyed channelMode (0x6B, an 11-byte text)
    // holding the parameter's object. Then comes the echo: the same entry in an indefinite map,
    // framed as state.
    const std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 2u);
    Bytes object;
    CborWriter out(object);
    out.beginObject();
    writePageEntries(out, channelMode);
    out.writeBreak();
    Bytes path = {0xA1, 0x6B, 'c', 'h', 'a', 'n', 'n', 'e', 'l', 'M', 'o', 'd', 'e'};
    path.insert(path.end(), object.begin(), object.end());
    EXPECT_EQ(sent[0], path);
    Bytes echo = {0xBF, 0x6B, 'c', 'h', 'a', 'n', 'n', 'e', 'l', 'M', 'o', 'd', 'e'};
    echo.insert(echo.end(), object.begin(), object.end());
    echo.push_back(0xFF);
    EXPECT_EQ(sent[1], prefixed("state", echo));

    // Applying the same value again, or an item that is not a map, queues nothing.
    webUi.applyStateMessage(itemOf(Cbor::map({{"channelMode", Cbor::map({{"value", 0}})}}).buffer()));
    webUi.applyStateMessage(itemOf(Cbor::array({1}).buffer()));
    EXPECT_TRUE(drain(webUi).empty());
}

TEST(WebUiEffect, PageEditsOfTheSpectrumChangeThePagesCopyNeverTheAudioRecord) {
    WebUiEffect<DecayScaleEffect> webUi;
    ASSERT_TRUE(configureEffect(webUi.audioEffect, 48000.0, 2));
    const Channels input = {randomSamples(512, 1), randomSamples(512, 2)};
    webUi.audioEffect.effect.analysis.wanted = true;
    renderEffect(webUi.audioEffect, input, 512);
    const AnalysisSpectrum& record = webUi.audioEffect.effect.analysisSpectrum;
    const std::size_t bands = record.hz.size();
    ASSERT_EQ(record.energy.size(), 3u);
    drain(webUi);

    // Rows far longer than the band count, and one more row.
    const Cbor longRow = Cbor::tagged(64, Cbor::byteString(Bytes(0x1000, 7)));
    webUi.applyStateMessage(
        itemOf(Cbor::map({{"analysisSpectrum",
                           Cbor::map({{"energy", Cbor::map({{"0", longRow}, {3, Cbor::array({1})}})}})}})
                   .buffer()));
    // The page's copy grows to four rows and takes row 0's 4096 entries, while every row of the
    // audio record keeps the band count.
    ASSERT_EQ(webUi.pageSpectrum.energy.size(), 4u);
    EXPECT_EQ(webUi.pageSpectrum.energy[0].size(), 0x1000u);
    for (const std::vector<float>& row : record.energy) EXPECT_EQ(row.size(), bands);

    const std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 1u);
    // 0x70 is a 16-byte text key, the length of analysisSpectrum, opening the echo's map.
    EXPECT_TRUE(startsWith(sent[0], prefixed("state", {0xBF, 0x70})));

    webUi.audioEffect.effect.analysis.wanted = true;
    // A later render still writes rows of the band count, so the page's edits never reached the
    // audio record.
    renderEffect(webUi.audioEffect, input, 512);
    for (const std::vector<float>& row : record.energy) EXPECT_EQ(row.size(), bands);
}

TEST(WebUiEffect, EntireStateShowsTheLatestPublishedAnalysis) {
    WebUiEffect<DecayScaleEffect> webUi;
    ASSERT_TRUE(configureEffect(webUi.audioEffect, 48000.0, 2));
    const Channels input = {randomSamples(512, 3), randomSamples(512, 4)};
    webUi.audioEffect.effect.analysis.wanted = true;
    renderEffect(webUi.audioEffect, input, 512);

    const Bytes entire = entireStateOf(webUi);
    PageSpectrum expected;
    AnalysisSpectrum& record = webUi.audioEffect.effect.analysisSpectrum;
    expected.energy = record.energy;
    expected.hz = record.hz;
    Bytes tail = {0x70};
    for (char ch : std::string("analysisSpectrum")) tail.push_back(static_cast<std::uint8_t>(ch));
    // The expected tail is the analysisSpectrum key, then the record's energy and hz written as a
    // PageSpectrum, then the closing break. The comparison runs backwards from the end of the
    // entire state.
    UiStateWriter(nullptr, tail, true).writeAnalysisSpectrumMap(expected);
    tail.push_back(0xFF);
    ASSERT_GE(entire.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), entire.rbegin()));
    // Sending the entire state leaves the page's hzChanged false.
    EXPECT_FALSE(webUi.pageSpectrum.hzChanged);
}

TEST(WebUiEffect, MetersMessageCarriesTheAudioRecord) {
    WebUiEffect<DecayScaleEffect> webUi;
    drain(webUi);
    AnalysisSpectrum& record = webUi.audioEffect.effect.analysisSpectrum;
    record.hz = {100.0f, 200.0f};
    record.energy = {{1.0f, 0.5f}};
    record.hzChanged = true;
    // The message takes the record's rows, frequencies and hzChanged true, and queueing it clears
    // the record's flag.
    webUi.queueMetersMessage();
    const std::vector<Bytes> sent = drain(webUi);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], metersMessageOf({{{1.0f, 0.5f}}, true, {100.0f, 200.0f}}));
    EXPECT_FALSE(record.hzChanged);
}

// A silent input gives the same spectrum block after block: the page gets it
// once, then again only once it changed or an entire state showed the page
// another one. Only what reached the page counts as sent: a message the host
// refused, or that had no route, does not keep the next one like it away.
TEST(WebUiEffect, MetersThatRepeatTheLastSentAreLeftOut) {
    WebUiEffect<DecayScaleEffect> webUi;
    drain(webUi);
    AnalysisSpectrum& record = webUi.audioEffect.effect.analysisSpectrum;
    // With hzChanged false, each expected meters message carries only its energy row and no
    // frequencies.
    record.hzChanged = false;
    struct Step {
        std::vector<float> energy;
        bool entireStateFirst;
        Route route;
        std::size_t metersSent;
    };
    const Step steps[] = {
        {{0.5f, 0.5f}, false, Route::page, 1},      // the first
        {{0.5f, 0.5f}, false, Route::page, 0},      // the same again
        {{0.5f, 0.25f}, false, Route::page, 1},     // changed
        {{0.5f, 0.5f}, false, Route::page, 1},      // back to an older one
        {{0.5f, 0.5f}, true, Route::page, 1},       // after an entire state
        {{0.25f, 0.25f}, false, Route::refused, 0}, // refused by the host
        {{0.25f, 0.25f}, false, Route::page, 1},    // the same once the host takes it
        {{0.5f, 0.5f}, false, Route::none, 0},      // with no way to a page
        {{0.5f, 0.5f}, false, Route::page, 1},      // the same once there is one
        {{0.5f, 0.5f}, false, Route::page, 0},      // and then the same again
    };
    for (const Step& step : steps) {
        if (step.entireStateFirst) {
            webUi.requestEntireState();
            ASSERT_EQ(drain(webUi).size(), 1u);
        }
        record.energy = {step.energy};
        // Queueing twice per step checks that at most one meters message leaves per drain. A count
        // of 0 marks a repeat that was left out or a message that no page took.
        webUi.queueMetersMessage();
        webUi.queueMetersMessage();
        const std::vector<Bytes> sent = drain(webUi, step.route);
        ASSERT_EQ(sent.size(), step.metersSent);
        for (const Bytes& bytes : sent) EXPECT_EQ(bytes, metersMessageOf({{step.energy}, false, {}}));
    }
}

} // namespace
} // namespace zelvane::test
