#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using test::kEffectIdTails;

constexpr clap_id kLatencyMsId = 0x06A04C69;

clap_process_status run(const test::LoadedPlugin& loaded, test::AudioBlock& block,
                        const test::InputEvents* in = nullptr, test::OutputEvents* out = nullptr) {
    return loaded.instance->process(loaded.plugin(),
                                    &block.process(in ? in->list() : nullptr, out ? out->list() : nullptr));
}

// Random input, then silence, in blocks of the largest size the host
// announced, at the extremes of the rates and block sizes hosts use. Enough
// blocks run for several analysis frames at every size.
TEST(PluginProcess, OutputsStayFiniteAndInsideTheirBlocks) {
    struct Shape {
        double sampleRate;
        std::uint32_t maxFrames;
        std::uint32_t blocks;
    };
    const Shape shapes[] = {{22050.0, 1, 1500}, {48000.0, 256, 12}, {192000.0, 16384, 2}};
    for (const std::string& tail : kEffectIdTails) {
        for (const Shape& shape : shapes) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(tail + " at " + std::to_string(shape.sampleRate) + " Hz, " +
                             std::to_string(shape.maxFrames) + (inPlace ? " in place" : " separate"));
                test::LoadedPlugin loaded(tail);
                ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), shape.sampleRate, 1, shape.maxFrames));
                ASSERT_TRUE(loaded.instance->start_processing(loaded.plugin()));
                for (std::uint32_t b = 0; b < 2 * shape.blocks; ++b) {
                    test::AudioBlock block(2, shape.maxFrames, inPlace);
                    if (b < shape.blocks) block.setInput(test::randomSamples(shape.maxFrames, b + 1));
                    ASSERT_EQ(run(loaded, block), CLAP_PROCESS_CONTINUE);
                    ASSERT_TRUE(block.outputsFinite()) << "block " << b;
                    ASSERT_TRUE(block.guardsIntact()) << "block " << b;
                }
            }
        }
    }
}

// An event at time t: the output equals that of two calls cut at t, the
// second beginning with the event. Chorus (Spectral) seeds its modulators
// from the random device, so no two of its instances give the same samples.
TEST(PluginProcess, AnEventSplitsTheBlockExactlyWhereItTakesEffect) {
    constexpr std::uint32_t kFrames = 1024;
    constexpr std::uint32_t kCut = 300;
    const std::vector<float> input = test::randomSamples(kFrames, 7);
    for (const std::string& tail : kEffectIdTails) {
        if (tail == "chorus") continue;
        SCOPED_TRACE(tail);
        test::LoadedPlugin whole(tail);
        test::LoadedPlugin cut(tail);
        test::LoadedPlugin unchanged(tail);
        const std::vector<clap_id> ids = whole.instance.paramIds();
        ASSERT_FALSE(ids.empty());
        for (const test::LoadedPlugin* loaded : {&whole, &cut, &unchanged})
            ASSERT_TRUE(loaded->instance->activate(loaded->plugin(), 48000.0, 1, kFrames));

        // The last parameter is an effect parameter, the first an engine one.
        test::InputEvents atCut;
        atCut.push(test::paramValueEvent(kCut, ids.back(), 1.0));
        atCut.push(test::paramValueEvent(kCut, kLatencyMsId, 0.0));
        test::AudioBlock wholeBlock(2, kFrames);
        wholeBlock.setInput(input);
        run(whole, wholeBlock, &atCut);

        test::InputEvents atStart;
        atStart.push(test::paramValueEvent(0, ids.back(), 1.0));
        atStart.push(test::paramValueEvent(0, kLatencyMsId, 0.0));
        test::AudioBlock first(2, kCut);
        first.setInput(input);
        run(cut, first);
        test::AudioBlock second(2, kFrames - kCut);
        second.setInput(std::vector<float>(input.begin() + kCut, input.end()));
        run(cut, second, &atStart);

        // The events change this very block's output.
        test::AudioBlock unchangedBlock(2, kFrames);
        unchangedBlock.setInput(input);
        run(unchanged, unchangedBlock);
        EXPECT_NE(unchangedBlock.outputSamples(), wholeBlock.outputSamples());

        for (std::size_t c = 0; c < 2; ++c) {
            std::vector<float> joined(first.output(c), first.output(c) + kCut);
            joined.insert(joined.end(), second.output(c), second.output(c) + (kFrames - kCut));
            const std::vector<float> single(wholeBlock.output(c), wholeBlock.output(c) + kFrames);
            EXPECT_EQ(single, joined) << "channel " << c;
        }
    }
}

// Outputs of consecutive blocks of random input, channel after channel per
// block, with an effect parameter and an engine setting changed in the
// second block; the blocks' buffers are separate or shared.
std::vector<float> programmeOutput(const std::string& tail, bool inPlace) {
    constexpr std::uint32_t kFrames = 256;
    test::LoadedPlugin loaded(tail);
    EXPECT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, kFrames));
    std::vector<float> output;
    for (std::uint32_t b = 0; b < 12; ++b) {
        test::InputEvents events;
        if (b == 1) {
            events.push(test::paramValueEvent(37, loaded.instance.paramIds().back(), 0.9));
            events.push(test::paramValueEvent(200, kLatencyMsId, 0.25));
        }
        test::AudioBlock block(2, kFrames, inPlace);
        block.setInput(test::randomSamples(kFrames, b + 20));
        EXPECT_EQ(run(loaded, block, &events), CLAP_PROCESS_CONTINUE);
        const std::vector<float> samples = block.outputSamples();
        output.insert(output.end(), samples.begin(), samples.end());
    }
    return output;
}

// Our ports declare no in-place pair, yet a careless host may share its
// buffers: every effect sounds the same, bit for bit. Chorus (Spectral)
// seeds every instance afresh; the effects' own tests compare it over one
// seed.
TEST(PluginProcess, EveryEffectSoundsTheSameInPlace) {
    for (const std::string& tail : kEffectIdTails) {
        if (tail == "chorus") continue;
        EXPECT_EQ(programmeOutput(tail, true), programmeOutput(tail, false)) << tail;
    }
}

// Octaver at mix 0, once its dry gain has faded in, gives its input delayed
// by exactly the latency it reports, as a host compensating that latency
// expects.
TEST(PluginProcess, OctaverAtMixZeroIsItsInputDelayedByItsLatency) {
    constexpr std::uint32_t kFrames = 256;
    constexpr std::uint32_t kBlocks = 40;
    constexpr clap_id kMixId = 0x48E8F393;
    test::LoadedPlugin loaded("octaver");
    ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, kFrames));
    const std::vector<float> input = test::randomSamples(kFrames * kBlocks, 4);
    std::vector<float> output;
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        test::InputEvents events;
        if (b == 0) events.push(test::paramValueEvent(0, kMixId, 0.0));
        test::AudioBlock block(2, kFrames);
        block.setInput(std::vector<float>(input.begin() + b * kFrames, input.begin() + (b + 1) * kFrames));
        run(loaded, block, &events);
        output.insert(output.end(), block.output(0), block.output(0) + kFrames);
    }
    const std::uint32_t latency = loaded.latency()->get(loaded.plugin());
    ASSERT_EQ(latency, 480u);
    // From 150 ms on, as the gain stops within 1.5e-5 of 1.
    constexpr std::size_t kSettled = 7200;
    EXPECT_LE(test::largestDifferenceFromDelayed(output, input, latency, kSettled), 2e-5);
    EXPECT_GT(test::largestDifferenceFromDelayed(output, input, latency - 1, kSettled), 0.1);
    EXPECT_GT(test::largestDifferenceFromDelayed(output, input, latency + 1, kSettled), 0.1);
}

TEST(PluginProcess, UnhandledCoreEventsAreDumpedAndNotesPassSilently) {
    test::LoadedPlugin loaded("transients");
    ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, 64));
    const std::string transportDump =
        "header->size = 16\nheader->time = 5\nheader->space_id = 0\nheader->type = 9\n"
        "header->flags = 0\n";

    test::InputEvents events;
    events.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 1, -1, 0, 60, 1.0));
    events.push(test::midiEvent(2, 0x90, 60, 100));
    events.push(test::headerEvent(5, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT));
    events.push(test::headerEvent(6, 3, CLAP_EVENT_TRANSPORT));
    test::AudioBlock block(2, 64);
    ::testing::internal::CaptureStdout();
    run(loaded, block, &events);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), transportDump);

    // flush dumps note events too, and skips other spaces.
    test::InputEvents flushed;
    flushed.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 1.0));
    flushed.push(test::headerEvent(0, 3, CLAP_EVENT_TRANSPORT));
    ::testing::internal::CaptureStdout();
    loaded.params()->flush(loaded.plugin(), flushed.list(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "header->size = 40\nheader->time = 0\nheader->space_id = 0\nheader->type = 0\n"
              "header->flags = 0\n");
}

bool allZero(const test::AudioBlock& block) {
    const std::vector<float> samples = block.outputSamples();
    return std::all_of(samples.begin(), samples.end(), [](float x) { return x == 0.0f; });
}

TEST(PluginProcess, BlocksThatCannotFeedTheEffectGiveSilenceAndStillApplyEvents) {
    test::LoadedPlugin loaded("decay-scale");
    const clap_plugin* plugin = loaded.plugin();
    const clap_id lastId = loaded.instance.paramIds().back();
    auto randomBlock = [](std::uint32_t channels) {
        auto block = std::make_unique<test::AudioBlock>(channels, 128);
        block->setInput(test::randomSamples(128, 3));
        return block;
    };

    // Before activation the effect has no engine.
    auto unconfigured = randomBlock(2);
    EXPECT_EQ(run(loaded, *unconfigured), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(allZero(*unconfigured));
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 128));

    auto oneChannel = randomBlock(1);
    test::InputEvents events;
    events.push(test::paramValueEvent(10, lastId, 0.0));
    EXPECT_EQ(run(loaded, *oneChannel, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(allZero(*oneChannel));
    EXPECT_TRUE(oneChannel->guardsIntact());
    double value = 1.0;
    loaded.params()->get_value(plugin, lastId, &value);
    EXPECT_EQ(value, 0.0);

    auto missing = randomBlock(2);
    clap_process& process = missing->process(nullptr, nullptr);
    process.audio_inputs = nullptr;
    EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(allZero(*missing));

    auto nullChannel = randomBlock(2);
    clap_process& withNull = nullChannel->process(nullptr, nullptr);
    float* channels[2] = {withNull.audio_inputs->data32[0], nullptr};
    clap_audio_buffer port = *withNull.audio_inputs;
    port.data32 = channels;
    withNull.audio_inputs = &port;
    EXPECT_EQ(plugin->process(plugin, &withNull), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(allZero(*nullChannel));

    EXPECT_EQ(plugin->process(plugin, nullptr), CLAP_PROCESS_ERROR);

    // A block of no frames still sends due reports and touches no sample.
    test::AudioBlock empty(2, 0);
    EXPECT_EQ(run(loaded, empty, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(empty.guardsIntact());
}

// A host's ramp of an engine setting, a point on every sample, rebuilds the
// engine once, where the ramp begins, with the block's last value of each
// engine setting: it sounds as that single change, bit for bit, and the block
// ends with the values last sent and the latency of the last one.
TEST(PluginProcess, AnEngineRampSoundsAsItsLastValueWhereItBegins) {
    constexpr std::uint32_t kFrames = 1024;
    constexpr std::uint32_t kStart = 300;
    constexpr clap_id kResolutionId = 0x9D32B8C1;
    const std::vector<float> input = test::randomSamples(kFrames, 9);
    for (const std::string& tail : kEffectIdTails) {
        if (tail == "chorus") continue;
        SCOPED_TRACE(tail);
        test::LoadedPlugin ramped(tail);
        test::LoadedPlugin single(tail);
        const clap_id lastId = ramped.instance.paramIds().back();
        test::InputEvents ramp;
        test::InputEvents change;
        for (std::uint32_t t = kStart; t < kFrames; ++t) {
            ramp.push(test::paramValueEvent(t, kLatencyMsId, double(t - kStart) / (kFrames - 1 - kStart)));
            if (t == kStart + 100) ramp.push(test::paramValueEvent(t, lastId, 1.0));
        }
        ramp.push(test::paramValueEvent(kStart + 200, kResolutionId, 0.25));
        change.push(test::paramValueEvent(kStart, kLatencyMsId, 1.0));
        change.push(test::paramValueEvent(kStart, kResolutionId, 0.25));
        change.push(test::paramValueEvent(kStart + 100, lastId, 1.0));

        std::vector<float> outputs[2];
        std::size_t which = 0;
        for (const auto& [loaded, events] : {std::pair{&ramped, &ramp}, std::pair{&single, &change}}) {
            const clap_plugin* plugin = loaded->plugin();
            ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, kFrames));
            test::AudioBlock block(2, kFrames);
            block.setInput(input);
            run(*loaded, block, events);
            outputs[which++] = block.outputSamples();
            double value = 0.0;
            EXPECT_TRUE(loaded->params()->get_value(plugin, kLatencyMsId, &value));
            EXPECT_EQ(value, 1.0);
            EXPECT_TRUE(loaded->params()->get_value(plugin, kResolutionId, &value));
            EXPECT_EQ(value, 0.25);
            // 15 ms at 48 kHz.
            EXPECT_EQ(loaded->latency()->get(plugin), 720u);
        }
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// Hosts that break CLAP's rules still lose no parameter change: an event
// timed beyond the block takes effect at its end, with every event after it,
// and a call of no frames applies its events.
TEST(PluginProcess, LateEventsAndEventsOfEmptyBlocksAreApplied) {
    test::LoadedPlugin loaded("decay-scale");
    const clap_plugin* plugin = loaded.plugin();
    const std::vector<clap_id> ids = loaded.instance.paramIds();
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 64));
    auto valueOf = [&](clap_id id) {
        double value = -1.0;
        EXPECT_TRUE(loaded.params()->get_value(plugin, id, &value));
        return value;
    };

    test::InputEvents late;
    late.push(test::paramValueEvent(100, ids.back(), 0.0));
    late.push(test::paramValueEvent(10, kLatencyMsId, 0.0));
    test::AudioBlock block(2, 64);
    block.setInput(test::randomSamples(64, 5));
    EXPECT_EQ(run(loaded, block, &late), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(valueOf(ids.back()), 0.0);
    EXPECT_EQ(valueOf(kLatencyMsId), 0.0);

    test::InputEvents inEmpty;
    inEmpty.push(test::paramValueEvent(0, ids.back(), 1.0));
    inEmpty.push(test::paramValueEvent(5, kLatencyMsId, 1.0));
    test::AudioBlock empty(2, 0);
    EXPECT_EQ(run(loaded, empty, &inEmpty), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(valueOf(ids.back()), 1.0);
    EXPECT_EQ(valueOf(kLatencyMsId), 1.0);
}

} // namespace
} // namespace zelvane
