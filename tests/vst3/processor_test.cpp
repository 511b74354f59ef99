#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"
#include "tests/support/signals.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace zelvane::vst3 {
namespace {

using test::kEffectIdTails;

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 256;
constexpr int32 kBlocks = 8;
constexpr clap_id kLatencyMsId = 0x06A04C69;

// One parameter point of the programme: in block `block`, at `offset`.
struct Point {
    int32 block;
    int32 offset;
    clap_id id;
    double value; // a unit position, the same in CLAP and VST3
};

// A note of the programme.
struct Note {
    int32 block;
    int32 offset;
    bool on;
    int16 key;
};

// Output channels, each a whole render.
using Channels = std::vector<std::vector<float>>;

// The channels of the two layouts the plug-in takes; the plug-in's CLAP port
// configurations have their channel counts as ids.
std::uint32_t channelsOf(SpeakerArrangement arrangement) { return arrangement == kMono ? 1 : 2; }

// The programme through the CLAP plug-in, as the CLAP test host runs it, in
// the port configuration of the arrangement's channels.
Channels clapRender(const std::string& tail, const std::vector<float>& input,
                    const std::vector<Point>& points, const std::vector<Note>& notes,
                    SpeakerArrangement arrangement = kStereo) {
    test::LoadedPlugin loaded(tail);
    const std::uint32_t channels = channelsOf(arrangement);
    EXPECT_TRUE(loaded.portsConfig()->select(loaded.plugin(), channels));
    EXPECT_TRUE(loaded.instance->activate(loaded.plugin(), kSampleRate, 1, kBlock));
    EXPECT_TRUE(loaded.instance->start_processing(loaded.plugin()));
    Channels out(channels);
    for (int32 b = 0; b < kBlocks; ++b) {
        test::InputEvents events;
        for (const Note& note : notes) {
            if (note.block != b) continue;
            events.push(test::noteEvent(note.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF,
                                        static_cast<std::uint32_t>(note.offset), -1, 0, note.key, 0.5));
        }
        for (const Point& point : points) {
            if (point.block == b)
                events.push(
                    test::paramValueEvent(static_cast<std::uint32_t>(point.offset), point.id, point.value));
        }
        test::AudioBlock block(channels, kBlock);
        block.setInput(std::vector<float>(input.begin() + b * kBlock, input.begin() + (b + 1) * kBlock));
        EXPECT_EQ(loaded.instance->process(loaded.plugin(), &block.process(events.list(), nullptr)),
                  CLAP_PROCESS_CONTINUE);
        for (std::uint32_t c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), block.output(c), block.output(c) + kBlock);
    }
    return out;
}

// The same programme through zelvane.vst3 in the given arrangement, with
// what a careless host adds: a queue for an id no parameter has and a point
// that is no number.
Channels vst3Render(const test::Vst3Module& module, int32 classIndex, const std::vector<float>& input,
                    const std::vector<Point>& points, const std::vector<Note>& notes,
                    SpeakerArrangement arrangement = kStereo, bool inPlace = false) {
    test::Vst3Instance instance(module, classIndex);
    instance.inPlace = inPlace;
    EXPECT_EQ(instance.processor->setBusArrangements(&arrangement, 1, &arrangement, 1), kResultOk);
    EXPECT_TRUE(instance.start(kSampleRate, kBlock));
    Channels out(channelsOf(arrangement));
    for (int32 b = 0; b < kBlocks; ++b) {
        test::ParameterChanges changes;
        test::EventList events;
        for (const Point& point : points) {
            if (point.block == b) changes.add(point.id & 0x7FFFFFFFu, point.offset, point.value);
        }
        changes.add(0x7FFFFFFE, 3, 0.5);
        if (!points.empty())
            changes.add(points.front().id & 0x7FFFFFFFu, 5, std::numeric_limits<double>::quiet_NaN());
        for (const Note& note : notes) {
            if (note.block == b) events.addNote(note.on, note.offset, note.key, 0.5f);
        }
        EXPECT_EQ(
            instance.process(input, static_cast<std::size_t>(b * kBlock), kBlock, out, &changes, &events),
            kResultOk);
    }
    return out;
}

// The last continuous parameter of an effect, the one the programme
// automates at several offsets.
clap_id lastContinuousParam(const std::string& tail) {
    test::LoadedPlugin loaded(tail);
    clap_id found = 0;
    for (std::uint32_t i = 0; i < loaded.params()->count(loaded.plugin()); ++i) {
        clap_param_info info{};
        loaded.params()->get_info(loaded.plugin(), i, &info);
        if (!(info.flags & CLAP_PARAM_IS_STEPPED)) found = info.id;
    }
    return found;
}

// Points of one parameter at several offsets and an engine rebuild.
std::vector<Point> programmeOf(clap_id effectParam) {
    return {
        {1, 0, effectParam, 0.1},   {1, 37, effectParam, 0.6},    {1, 200, effectParam, 0.9},
        {2, 255, effectParam, 0.3}, {3, 100, kLatencyMsId, 0.25}, {5, 17, effectParam, 1.0},
    };
}

// Several points of one parameter inside one block, each at its own offset,
// and an engine parameter that rebuilds the engine mid-block: the VST3
// output is the CLAP output of the same automation, sample for sample.
// Chorus (Spectral) seeds its modulators afresh per instance.
TEST(Vst3Processor, AutomationAtSeveralOffsetsSoundsAsTheClapRender) {
    test::Vst3Module module;
    const std::vector<float> input = test::randomSamples(kBlocks * kBlock, 11);
    std::size_t hearInnerPoints = 0;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        const std::string& tail = kEffectIdTails[e];
        if (tail == "chorus") continue;
        SCOPED_TRACE(tail);
        const clap_id effectParam = lastContinuousParam(tail);
        const std::vector<Point> points = programmeOf(effectParam);
        const Channels clap = clapRender(tail, input, points, {});
        const Channels vst3 = vst3Render(module, static_cast<int32>(e), input, points, {});
        EXPECT_EQ(vst3, clap);
        // Only each block's last point would be another sound, at least
        // where the parameter acts at once.
        const std::vector<Point> lastOnly = {{1, 200, effectParam, 0.9},
                                             {2, 255, effectParam, 0.3},
                                             {3, 100, kLatencyMsId, 0.25},
                                             {5, 17, effectParam, 1.0}};
        if (clapRender(tail, input, lastOnly, {})[0] != clap[0]) ++hearInnerPoints;
    }
    EXPECT_GE(hearInnerPoints, 3u) << "the programme must tell every point from the last one";
}

// Many hosts hand the same buffers as input and output: every effect sounds
// as with separate ones, sample for sample, with automation and an engine
// rebuild. Chorus (Spectral) seeds every instance afresh; the effects' own
// tests compare it over one seed.
TEST(Vst3Processor, InPlaceBuffersSoundAsSeparateOnes) {
    test::Vst3Module module;
    const std::vector<float> input = test::randomSamples(kBlocks * kBlock, 12);
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        const std::string& tail = kEffectIdTails[e];
        if (tail == "chorus") continue;
        const std::vector<Point> points = programmeOf(lastContinuousParam(tail));
        const auto index = static_cast<int32>(e);
        EXPECT_EQ(vst3Render(module, index, input, points, {}, kStereo, true),
                  vst3Render(module, index, input, points, {}))
            << tail;
    }
}

// Octaver at mix 0, once its dry gain has faded in, gives its input delayed
// by exactly the latency it reports, which a host compensates.
TEST(Vst3Processor, OctaverAtMixZeroIsItsInputDelayedByItsLatency) {
    constexpr int32 kLongBlocks = 40;
    constexpr ParamID kMixId = 0x48E8F393;
    test::Vst3Module module;
    const auto octaver = std::find(kEffectIdTails.begin(), kEffectIdTails.end(), "octaver");
    ASSERT_NE(octaver, kEffectIdTails.end());
    test::Vst3Instance instance(module, static_cast<int32>(octaver - kEffectIdTails.begin()));
    instance.inPlace = true;
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    const std::vector<float> input = test::randomSamples(kLongBlocks * kBlock, 4);
    std::vector<float> left;
    std::vector<float> right;
    for (int32 b = 0; b < kLongBlocks; ++b) {
        test::ParameterChanges changes;
        if (b == 0) changes.add(kMixId, 0, 0.0);
        ASSERT_EQ(
            instance.process(input, static_cast<std::size_t>(b * kBlock), kBlock, left, right, &changes),
            kResultOk);
    }
    const uint32 latency = instance.processor->getLatencySamples();
    ASSERT_EQ(latency, 480u);
    // From 150 ms on, as the gain stops within 1.5e-5 of 1.
    constexpr std::size_t kSettled = 7200;
    for (const std::vector<float>& channel : {left, right}) {
        EXPECT_LE(test::largestDifferenceFromDelayed(channel, input, latency, kSettled), 2e-5);
        EXPECT_GT(test::largestDifferenceFromDelayed(channel, input, latency - 1, kSettled), 0.1);
        EXPECT_GT(test::largestDifferenceFromDelayed(channel, input, latency + 1, kSettled), 0.1);
    }
}

// Notes on the event bus play Frequency Snap as CLAP notes do; other buses'
// and impossible notes are passed over.
TEST(Vst3Processor, NotesReachFrequencySnapAtTheirOffsets) {
    test::Vst3Module module;
    const int32 snap = module.classNamed("Zelvane (Bespoke Effect Example): Frequency Snap");
    ASSERT_GE(snap, 0);
    const std::vector<float> input = test::randomSamples(kBlocks * kBlock, 5);
    const std::vector<Note> notes = {
        {0, 10, true, 60}, {2, 90, true, 67}, {4, 3, false, 60}, {6, 200, false, 67}};
    const Channels clap = clapRender("frequency-snap", input, {}, notes);
    const Channels vst3 = vst3Render(module, snap, input, {}, notes);
    EXPECT_EQ(vst3, clap);
    EXPECT_NE(clapRender("frequency-snap", input, {}, {})[0], clap[0]) << "the notes must be heard";

    test::Vst3Instance instance(module, snap);
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    test::EventList odd;
    odd.addNote(true, 5, 60, 0.5f, -1, 1); // a bus that does not exist
    odd.addNote(true, 5, 300, 0.5f);       // no such key
    odd.addNote(true, 100000, 64, 0.5f);   // far past the block
    Channels out(2);
    EXPECT_EQ(instance.process(input, 0, kBlock, out, nullptr, &odd), kResultOk);
}

// A process call without audio is a parameter flush.
TEST(Vst3Processor, CallsWithoutAudioFlushParameters) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    const ParamID id = instance.paramIds().back();
    test::ParameterChanges changes;
    changes.add(id, 0, 0.2);
    changes.add(id, 0, 0.7);
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    ASSERT_EQ(instance.processor->process(data), kResultOk);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(id), 0.7);
}

// The value a parameter takes for a normalised value: a stepped one moves
// to its step.
ParamValue settledValue(IEditController& controller, ParamID id, ParamValue normalized) {
    return controller.plainParamToNormalized(id, controller.normalizedParamToPlain(id, normalized));
}

// However dense a host's automation, every parameter ends the block at the
// last value its queue sent, and no queue is passed over: a ramp of 10,000
// points beside a single change, and every parameter of Frequency Snap
// ramped with 2,000 points each.
TEST(Vst3Processor, DenseAutomationEndsEveryQueueAtItsLastValue) {
    test::Vst3Module module;
    const int32 snap = module.classNamed("Zelvane (Bespoke Effect Example): Frequency Snap");
    ASSERT_GE(snap, 0);
    const std::vector<float> input = test::randomSamples(kBlock, 21);
    struct Queue {
        ParamID id;
        int32 points;
        ParamValue last;
    };
    std::vector<std::vector<Queue>> blocks;
    {
        test::Vst3Instance probe(module, snap);
        const std::vector<ParamID> ids = probe.paramIds();
        blocks.push_back({{ids.back(), 10000, 1.0}, {ids[ids.size() - 2], 1, 0.3}});
        std::vector<Queue> everyParam;
        for (std::size_t i = 0; i < ids.size(); ++i)
            everyParam.push_back({ids[i], 2000, (i % 2 == 0) ? 0.9 : 0.2});
        blocks.push_back(everyParam);
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        test::Vst3Instance instance(module, snap);
        ASSERT_TRUE(instance.start(kSampleRate, kBlock));
        test::ParameterChanges changes;
        for (const Queue& queue : blocks[b]) {
            // A ramp from the far end of the range to the last value.
            const ParamValue from = 1.0 - queue.last;
            for (int32 i = 0; i < queue.points; ++i) {
                const double along = queue.points > 1 ? double(i) / (queue.points - 1) : 1.0;
                changes.add(queue.id, i * kBlock / queue.points, from + (queue.last - from) * along);
            }
        }
        Channels out(2);
        ASSERT_EQ(instance.process(input, 0, kBlock, out, &changes), kResultOk);
        for (const Queue& queue : blocks[b]) {
            EXPECT_NEAR(instance.controller->getParamNormalized(queue.id),
                        settledValue(*instance.controller, queue.id, queue.last), 1e-9)
                << "parameter " << queue.id;
        }
    }
}

TEST(Vst3Processor, RefusesBadSetUpsArrangementsAndBlocks) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    IAudioProcessor& processor = *instance.processor;
    SpeakerArrangement stereo[] = {kStereo};
    SpeakerArrangement leftOnly[] = {kSpeakerL};
    SpeakerArrangement twoBuses[] = {kStereo, kStereo};
    EXPECT_EQ(processor.setBusArrangements(stereo, 1, stereo, 1), kResultOk);
    EXPECT_EQ(processor.setBusArrangements(leftOnly, 1, leftOnly, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(stereo, 1, leftOnly, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(twoBuses, 2, stereo, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(nullptr, 1, stereo, 1), kInvalidArgument);
    EXPECT_EQ(processor.setBusArrangements(stereo, -1, stereo, 1), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor.getBusArrangement(kInput, 1, arrangement), kInvalidArgument);
    EXPECT_EQ(processor.getBusArrangement(7, 0, arrangement), kInvalidArgument);

    ProcessSetup badSetups[] = {{kRealtime, kSample64, 256, 48000.0},
                                {kRealtime, kSample32, 0, 48000.0},
                                {kRealtime, kSample32, 256, 0.0},
                                {kRealtime, kSample32, 256, std::numeric_limits<double>::quiet_NaN()}};
    for (ProcessSetup& setup : badSetups) EXPECT_EQ(processor.setupProcessing(setup), kInvalidArgument);

    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    EXPECT_EQ(processor.process(data), kNotInitialized) << "inactive";
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    data.numInputs = 1;
    data.numOutputs = 1;
    EXPECT_EQ(processor.process(data), kInvalidArgument) << "buses without buffers";
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> input(kBlock * 2, 0.1f);
    EXPECT_EQ(instance.process(input, 0, kBlock * 2, left, right), kInvalidArgument)
        << "longer than announced";
    data.numInputs = -1;
    EXPECT_EQ(processor.process(data), kInvalidArgument);

    // Buses whose channel lists are missing: the plug-in leaves silence.
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    data.numInputs = 1;
    data.inputs = &bus;
    data.outputs = &bus;
    EXPECT_EQ(processor.process(data), kResultOk);
    data.symbolicSampleSize = kSample64;
    EXPECT_EQ(processor.process(data), kInvalidArgument);
}

// A latency change made while processing reaches the host as a restart at
// its next main-thread call; after the host's reactivation the new latency
// is reported, and no further restart follows.
TEST(Vst3Processor, LatencyChangesReachTheHostAsARestart) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    test::RecordingHandler handler;
    ASSERT_EQ(instance.controller->setComponentHandler(&handler), kResultOk);
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    const uint32 before = instance.processor->getLatencySamples();
    EXPECT_GT(before, 0u);
    EXPECT_GT(instance.processor->getTailSamples(), before) << "the tail covers the latency and more";

    test::ParameterChanges changes;
    changes.add(kLatencyMsId, 10, 0.0);
    std::vector<float> left;
    std::vector<float> right;
    const std::vector<float> input = test::randomSamples(kBlock, 3);
    ASSERT_EQ(instance.process(input, 0, kBlock, left, right, &changes), kResultOk);
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 0u) << "never from the audio thread";
    instance.controller->getParameterCount(); // any main-thread call
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 1u);

    instance.processor->setProcessing(0);
    instance.component->setActive(0);
    ASSERT_EQ(instance.component->setActive(1), kResultOk);
    const uint32 after = instance.processor->getLatencySamples();
    EXPECT_LT(after, before);
    ASSERT_EQ(instance.process(input, 0, kBlock, left, right), kResultOk);
    instance.controller->getParameterCount();
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 1u);
    instance.controller->setComponentHandler(nullptr);
}

// On a mono track every effect runs mono-in mono-out: the output is the
// CLAP plug-in's own in its mono configuration, sample for sample, with
// automation and an engine rebuild. Chorus (Spectral) seeds its modulators
// afresh per instance, so it only has to sound.
TEST(Vst3Processor, MonoArrangementSoundsAsTheClapMonoRender) {
    test::Vst3Module module;
    const std::vector<float> input = test::randomSamples(kBlocks * kBlock, 13);
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        const std::string& tail = kEffectIdTails[e];
        SCOPED_TRACE(tail);
        const std::vector<Point> points = programmeOf(lastContinuousParam(tail));
        const Channels vst3 = vst3Render(module, static_cast<int32>(e), input, points, {}, kMono);
        ASSERT_EQ(vst3.size(), 1u);
        double energy = 0.0;
        for (float x : vst3[0]) energy += double(x) * double(x);
        EXPECT_GT(energy, 0.0);
        if (tail != "chorus") {
            EXPECT_EQ(vst3, clapRender(tail, input, points, {}, kMono));
        }
    }
}

// What one direction's audio bus says of its layout, through both calls.
void expectBuses(test::Vst3Instance& instance, SpeakerArrangement arrangement) {
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo info{};
        ASSERT_EQ(instance.component->getBusInfo(kAudio, dir, 0, info), kResultOk);
        EXPECT_EQ(info.channelCount, int32(channelsOf(arrangement)));
        SpeakerArrangement reported = 0;
        ASSERT_EQ(instance.processor->getBusArrangement(dir, 0, reported), kResultOk);
        EXPECT_EQ(reported, arrangement);
    }
}

// Mono and stereo are taken while inactive, in either order; every other
// request is refused and the layout in use stays, as does a request while
// active.
TEST(Vst3Processor, TakesMonoAndStereoAndRefusesOtherArrangementsCleanly) {
    test::Vst3Module module;
    test::Vst3Instance instance(module,
                                module.classNamed("Zelvane (Bespoke Effect Example): Frequency Snap"));
    IAudioProcessor& processor = *instance.processor;
    expectBuses(instance, kStereo);

    const struct {
        const char* what;
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
    } refused[] = {
        {"left alone", {kSpeakerL}, {kSpeakerL}},
        {"centre alone", {kSpeakerC}, {kSpeakerC}},
        {"mono in, stereo out", {kMono}, {kStereo}},
        {"stereo in, mono out", {kStereo}, {kMono}},
        {"three channels", {kStereo | kSpeakerC}, {kStereo | kSpeakerC}},
        {"mono and left", {kMono | kSpeakerL}, {kMono | kSpeakerL}},
        {"empty", {0}, {0}},
        {"two inputs", {kMono, kMono}, {kMono}},
        {"no input", {}, {kMono}},
    };
    for (SpeakerArrangement current : {kMono, kStereo, kMono}) {
        SpeakerArrangement wanted = current;
        ASSERT_EQ(processor.setBusArrangements(&wanted, 1, &wanted, 1), kResultOk);
        expectBuses(instance, current);
        for (const auto& request : refused) {
            SCOPED_TRACE(request.what);
            std::vector<SpeakerArrangement> inputs = request.inputs;
            std::vector<SpeakerArrangement> outputs = request.outputs;
            EXPECT_EQ(processor.setBusArrangements(inputs.data(), int32(inputs.size()), outputs.data(),
                                                   int32(outputs.size())),
                      kResultFalse);
            expectBuses(instance, current);
        }
    }

    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    SpeakerArrangement stereo = kStereo;
    EXPECT_EQ(processor.setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse) << "while active";
    expectBuses(instance, kMono);
    Channels out(1);
    EXPECT_EQ(instance.process(test::randomSamples(kBlock, 4), 0, kBlock, out), kResultOk);
}

// Every effect reports the tail of its CLAP plug-in at the same rate and
// block, which is more than its latency.
TEST(Vst3Processor, TailIsTheClapTail) {
    test::Vst3Module module;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        const std::string& tail = kEffectIdTails[e];
        SCOPED_TRACE(tail);
        test::LoadedPlugin loaded(tail);
        ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), kSampleRate, 1, kBlock));
        test::Vst3Instance instance(module, static_cast<int32>(e));
        ASSERT_TRUE(instance.start(kSampleRate, kBlock));
        const uint32 reported = instance.processor->getTailSamples();
        EXPECT_EQ(reported, loaded.tail()->get(loaded.plugin()));
        EXPECT_GT(reported, instance.processor->getLatencySamples());
    }
}

// An engine parameter that moves the tail and not the latency: the plug-in
// tells its host on the audio thread, the VST3 host hears a latency restart
// at its next main-thread call, and after reactivating reads the new tail,
// the CLAP plug-in's own for the same setting. Nothing more follows.
TEST(Vst3Processor, ATailChangeReachesTheHostAsARestart) {
    test::Vst3Module module;
    const int32 decayScale = module.classNamed("Zelvane (Bespoke Effect Example): Decay Scale");
    ASSERT_GE(decayScale, 0);
    test::LoadedPlugin loaded("decay-scale");
    const clap_id overlap = loaded.instance.paramIdNamed("overlap");
    ASSERT_NE(overlap, 0u);

    test::Vst3Instance instance(module, decayScale);
    test::RecordingHandler handler;
    ASSERT_EQ(instance.controller->setComponentHandler(&handler), kResultOk);
    ASSERT_TRUE(instance.start(kSampleRate, kBlock));
    const uint32 latency = instance.processor->getLatencySamples();
    const uint32 before = instance.processor->getTailSamples();

    test::ParameterChanges changes;
    changes.add(overlap & 0x7FFFFFFFu, 10, 1.0);
    Channels out(2);
    const std::vector<float> input = test::randomSamples(kBlock, 3);
    ASSERT_EQ(instance.process(input, 0, kBlock, out, &changes), kResultOk);
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 0u) << "never from the audio thread";
    instance.controller->getParameterCount(); // any main-thread call
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 1u);

    instance.processor->setProcessing(0);
    instance.component->setActive(0);
    ASSERT_EQ(instance.component->setActive(1), kResultOk);
    EXPECT_EQ(instance.processor->getLatencySamples(), latency) << "the tail alone moved";
    const uint32 after = instance.processor->getTailSamples();
    EXPECT_NE(after, before);
    test::InputEvents events;
    events.push(test::paramValueEvent(0, overlap, 1.0));
    loaded.params()->flush(loaded.plugin(), events.list(), nullptr);
    ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), kSampleRate, 1, kBlock));
    EXPECT_EQ(after, loaded.tail()->get(loaded.plugin()));

    ASSERT_EQ(instance.process(input, 0, kBlock, out), kResultOk);
    instance.controller->getParameterCount();
    EXPECT_EQ(handler.restartsWith(kLatencyChanged), 1u);
    instance.controller->setComponentHandler(nullptr);
}

} // namespace
} // namespace zelvane::vst3
