#include "render/program/sound_files/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/cbor_value.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_streams.h"
#include "tests/support/host_render.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

constexpr int kRate = 48000;
constexpr std::uint32_t kBlock = 512; // the renderer's block size
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

AudioChannels stereoProgramme(std::size_t frames) {
    return {noisePlusTones(frames, kRate, 1), noisePlusTones(frames, kRate, 2)};
}

std::size_t loudestSample(const std::vector<float>& samples) {
    return static_cast<std::size_t>(
        std::max_element(samples.begin(), samples.end(),
                         [](float a, float b) { return std::abs(a) < std::abs(b); }) -
        samples.begin());
}

// ---- Round trips ---------------------------------------------------------------

struct RoundTrip {
    std::string effect;                                         // the renderer's short name
    std::string idTail;                                         // the test host's id
    std::vector<std::string> settings;                          // --set arguments
    std::vector<std::pair<std::string, std::string>> hostTexts; // the same, by name, for text_to_value
    std::vector<std::int16_t> notes;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.effect; }

class RendererRoundTrip : public testing::TestWithParam<RoundTrip> {};

// The renderer and the test host drive the same plug-in with the same
// settings and blocks, so they make the same samples. Chorus (Spectral) is
// seeded afresh per instance, which moves its level by a fifth or so: twice
// or half the level would be a fault.
TEST_P(RendererRoundTrip, MakesTheSamplesOfTheTestHost) {
    const RoundTrip& trip = GetParam();
    ScratchFolder scratch;
    const AudioChannels input = stereoProgramme(kRate / 2);
    writeSound(scratch.file("in.wav"), input, kRate, kFloatWav);

    std::vector<std::string> arguments{"--quiet", "--effect", trip.effect};
    for (const std::string& setting : trip.settings) arguments.insert(arguments.end(), {"--set", setting});
    if (!trip.notes.empty()) {
        std::string keys;
        for (const std::int16_t key : trip.notes) {
            if (!keys.empty()) keys += ',';
            keys += std::to_string(key);
        }
        arguments.insert(arguments.end(), {"--notes", keys});
    }
    arguments.insert(arguments.end(), {scratch.file("in.wav"), scratch.file("out.wav")});
    const RendererRun run = runRenderer(arguments, scratch.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const Sound rendered = readSound(scratch.file("out.wav"));
    EXPECT_EQ(rendered.format, kFloatWav);
    EXPECT_EQ(rendered.sampleRate, kRate);

    auto hostRender = [&] {
        LoadedPlugin plugin(trip.idTail);
        std::vector<HostSetting> settings;
        for (const auto& [name, text] : trip.hostTexts) {
            const clap_id id = plugin.instance.paramIdNamed(name);
            double value = 0.0;
            EXPECT_TRUE(plugin.params()->text_to_value(plugin.plugin(), id, text.c_str(), &value)) << text;
            settings.push_back({id, value});
        }
        return renderWithTestHost(plugin, input, kRate, kBlock, settings, trip.notes).channels;
    };
    const AudioChannels expected = hostRender();
    ASSERT_EQ(rendered.channels.size(), 2u);
    if (hostRender() == expected) {
        EXPECT_EQ(rendered.channels, expected);
    } else {
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_NEAR(20.0 * std::log10(rms(rendered.channels[c]) / rms(expected[c])), 0.0, 6.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEffect, RendererRoundTrip,
    testing::Values(RoundTrip{"pitch-shifter",
                              "pitch-shifter-layer1",
                              {"semitones=7", "timbre=0.5"},
                              {{"semitones", "7"}, {"timbre", "0.5"}},
                              {}},
                    RoundTrip{"octaver", "octaver", {}, {}, {}},
                    RoundTrip{"cleanup", "cleanup", {"mode=adaptive"}, {{"mode", "adaptive"}}, {}},
                    RoundTrip{"chorus-spectral", "chorus", {}, {}, {}},
                    RoundTrip{"chorus-pitch-shifter", "chorus-detune", {}, {}, {}},
                    RoundTrip{"transients", "transients", {}, {}, {}},
                    RoundTrip{"swell", "swell", {}, {}, {}},
                    RoundTrip{"decay-scale", "decay-scale", {}, {}, {}},
                    RoundTrip{"frequency-snap", "frequency-snap", {}, {}, {60, 64, 67}},
                    RoundTrip{"shepard-drop", "shepard-drop", {}, {}, {}}));

// ---- Alignment, channels and formats --------------------------------------------

class Renderer : public testing::Test {
protected:
    RendererRun render(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--quiet");
        return runRenderer(arguments, scratch.path());
    }

    ScratchFolder scratch;
};

// A click half-way through a mono file comes out at its own sample when the
// latency is compensated, whatever the latency, and exactly the plug-in's
// latency later when not; either way the output is as long as the input
// and mono.
TEST_F(Renderer, LatencyCompensationAlignsAClickToTheSample) {
    constexpr std::size_t kFrames = kRate / 2;
    constexpr std::size_t kClick = kFrames / 2;
    std::vector<float> click(kFrames);
    click[kClick] = 0.9f;
    writeSound(scratch.file("click.wav"), {click}, kRate, kFloatWav);
    LoadedPlugin plugin("pitch-shifter-layer1");
    ASSERT_TRUE(plugin.plugin()->activate(plugin.plugin(), kRate, 1, kBlock));
    const std::uint32_t latency = plugin.latency()->get(plugin.plugin());
    ASSERT_GT(latency, 0u);

    ASSERT_EQ(render({"-e", "pitch-shifter", scratch.file("click.wav"), scratch.file("aligned.wav")}).status,
              0);
    ASSERT_EQ(render({"-e", "pitch-shifter", "--no-latency-compensation", scratch.file("click.wav"),
                      scratch.file("late.wav")})
                  .status,
              0);
    // A latency set on the command line is the one taken off.
    ASSERT_EQ(render({"-e", "pitch-shifter", "--set", "latency=3 ms", scratch.file("click.wav"),
                      scratch.file("short.wav")})
                  .status,
              0);
    EXPECT_EQ(loudestSample(readSound(scratch.file("short.wav")).channels[0]), kClick);
    const Sound aligned = readSound(scratch.file("aligned.wav"));
    const Sound late = readSound(scratch.file("late.wav"));
    ASSERT_EQ(aligned.channels.size(), 1u);
    ASSERT_EQ(late.channels.size(), 1u);
    EXPECT_EQ(aligned.channels[0].size(), kFrames);
    EXPECT_EQ(late.channels[0].size(), kFrames);
    EXPECT_EQ(loudestSample(aligned.channels[0]), kClick);
    EXPECT_EQ(loudestSample(late.channels[0]), kClick + latency);
}

// Octaver at mix 0 gives its input back, once its dry gain has faded in:
// exactly its latency late, or on its own samples when the renderer takes
// the latency off.
TEST_F(Renderer, OctaverAtMixZeroGivesItsInputBackOnTime) {
    const std::vector<float> noise = randomSamples(kRate / 2, 6);
    writeSound(scratch.file("noise.wav"), {noise}, kRate, kFloatWav);
    ASSERT_EQ(
        render({"-e", "octaver", "--set", "mix=0", scratch.file("noise.wav"), scratch.file("aligned.wav")})
            .status,
        0);
    ASSERT_EQ(render({"-e", "octaver", "--set", "mix=0", "--no-latency-compensation",
                      scratch.file("noise.wav"), scratch.file("late.wav")})
                  .status,
              0);
    const std::vector<float> aligned = readSound(scratch.file("aligned.wav")).channels.at(0);
    const std::vector<float> late = readSound(scratch.file("late.wav")).channels.at(0);
    // From 150 ms on, as the gain stops within 1.5e-5 of 1; 10 ms at 48 kHz.
    constexpr std::size_t kSettled = 7200;
    constexpr std::size_t kLatency = 480;
    EXPECT_LE(largestDifferenceFromDelayed(aligned, noise, 0, kSettled), 2e-5);
    EXPECT_GT(largestDifferenceFromDelayed(aligned, noise, 1, kSettled), 0.1);
    EXPECT_LE(largestDifferenceFromDelayed(late, noise, kLatency, kSettled), 2e-5);
    EXPECT_GT(largestDifferenceFromDelayed(late, noise, kLatency - 1, kSettled), 0.1);
}

// A mono file is played into both channels and written back from the first:
// one channel, the test host's left output of the same dual mono.
TEST_F(Renderer, MonoStaysMono) {
    const std::vector<float> mono = noisePlusTones(kRate / 4, kRate, 3);
    writeSound(scratch.file("mono.flac"), {mono}, kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ(render({"-e", "octaver", scratch.file("mono.flac"), scratch.file("out.flac")}).status, 0);
    const Sound input = readSound(scratch.file("mono.flac"));
    const Sound output = readSound(scratch.file("out.flac"));
    ASSERT_EQ(output.channels.size(), 1u);
    EXPECT_EQ(output.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    LoadedPlugin plugin("octaver");
    const HostRender expected =
        renderWithTestHost(plugin, {input.channels[0], input.channels[0]}, kRate, kBlock);
    ASSERT_EQ(output.channels[0].size(), expected.channels[0].size());
    // 24-bit output: one step of quantisation apart at most.
    for (std::size_t t = 0; t < expected.channels[0].size(); ++t) {
        ASSERT_NEAR(output.channels[0][t], std::clamp(expected.channels[0][t], -1.0f, 1.0f), 1.0 / 8388608.0)
            << "at " << t;
    }
}

// The output keeps the input's sample type unless --format names one, and
// takes its container from its own name.
TEST_F(Renderer, WritesTheInputsSampleTypeOrTheOneAskedFor) {
    writeSound(scratch.file("in16.wav"), {noisePlusTones(4800, kRate, 4)}, kRate,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        std::vector<std::string> format;
        std::string output;
        int expected;
    };
    const Case cases[] = {
        {{}, "same.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{"--format", "24"}, "deep.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {{"--format", "float"}, "float.wav", kFloatWav},
        {{"--format=16"}, "small.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-e", "swell"};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        arguments.insert(arguments.end(), {scratch.file("in16.wav"), scratch.file(c.output)});
        const RendererRun run = render(arguments);
        ASSERT_EQ(run.status, 0) << c.output << ": " << run.errors;
        EXPECT_EQ(readSound(scratch.file(c.output)).format, c.expected) << c.output;
    }
}

// A state saved with settings and loaded again renders as those settings do.
TEST_F(Renderer, ASavedStateRendersAsItsSettings) {
    writeSound(scratch.file("in.wav"), stereoProgramme(kRate / 4), kRate, kFloatWav);
    // An earlier preset, of another effect too, is replaced as asked.
    ASSERT_EQ(render({"-e", "octaver", "--save-state", scratch.file("preset.cbor")}).status, 0);
    ASSERT_EQ(
        render({"-e", "pitch-shifter", "--set", "semitones=-5", "--save-state", scratch.file("preset.cbor")})
            .status,
        0);
    ASSERT_EQ(render({"-e", "pitch-shifter", "--set", "semitones=-5", scratch.file("in.wav"),
                      scratch.file("set.wav")})
                  .status,
              0);
    ASSERT_EQ(render({"-e", "pitch-shifter", "--state", scratch.file("preset.cbor"), scratch.file("in.wav"),
                      scratch.file("loaded.wav")})
                  .status,
              0);
    ASSERT_EQ(render({"-e", "pitch-shifter", scratch.file("in.wav"), scratch.file("plain.wav")}).status, 0);
    const Sound loaded = readSound(scratch.file("loaded.wav"));
    EXPECT_EQ(loaded.channels, readSound(scratch.file("set.wav")).channels);
    EXPECT_NE(loaded.channels, readSound(scratch.file("plain.wav")).channels);
}

// ---- Presets ----------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

struct PresetEffect {
    std::string effect; // the renderer's short name
    std::string idTail; // the test host's id
};

void PrintTo(const PresetEffect& effect, std::ostream* out) { *out << effect.effect; }

class RendererPreset : public testing::TestWithParam<PresetEffect> {};

// Every effect's preset, written by the renderer or saved by a host through
// the plug-in's state, loads back: saved again, it is the same bytes. Three
// effects name their state otherwise than their descriptor.
TEST_P(RendererPreset, SavedByTheRendererOrAHostLoadsBack) {
    const PresetEffect& effect = GetParam();
    ScratchFolder scratch;
    auto saved = [&](std::vector<std::string> arguments, const std::string& preset) {
        arguments.insert(arguments.begin(), {"--quiet", "-e", effect.effect});
        arguments.insert(arguments.end(), {"--save-state", scratch.file(preset)});
        const RendererRun run = runRenderer(arguments, scratch.path());
        EXPECT_EQ(run.status, 0) << run.errors;
        return fileBytes(scratch.file(preset));
    };
    const Bytes defaults = saved({}, "defaults.cbor");
    const Bytes preset = saved({"--set", "latency=5 ms"}, "preset.cbor");
    ASSERT_FALSE(preset.empty());
    EXPECT_NE(preset, defaults);
    EXPECT_EQ(saved({"--state", scratch.file("preset.cbor")}, "again.cbor"), preset);

    LoadedPlugin host(effect.idTail);
    double latency = 0.0;
    const clap_id latencyId = host.instance.paramIdNamed("latency");
    ASSERT_TRUE(host.params()->text_to_value(host.plugin(), latencyId, "3 ms", &latency));
    InputEvents events;
    events.push(paramValueEvent(0, latencyId, latency));
    host.params()->flush(host.plugin(), events.list(), nullptr);
    OutputStream stream;
    const auto* state = host.instance.extension<clap_plugin_state>(CLAP_EXT_STATE);
    ASSERT_TRUE(state->save(host.plugin(), stream.stream()));
    EXPECT_NE(stream.bytes, defaults);
    writeBytes(scratch.file("host.cbor"), stream.bytes);
    EXPECT_EQ(saved({"--state", scratch.file("host.cbor")}, "host-again.cbor"), stream.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEffect, RendererPreset,
    testing::Values(PresetEffect{"pitch-shifter", "pitch-shifter-layer1"}, PresetEffect{"octaver", "octaver"},
                    PresetEffect{"cleanup", "cleanup"}, PresetEffect{"chorus-spectral", "chorus"},
                    PresetEffect{"chorus-pitch-shifter", "chorus-detune"},
                    PresetEffect{"transients", "transients"}, PresetEffect{"swell", "swell"},
                    PresetEffect{"decay-scale", "decay-scale"},
                    PresetEffect{"frequency-snap", "frequency-snap"},
                    PresetEffect{"shepard-drop", "shepard-drop"}),
    [](const testing::TestParamInfo<PresetEffect>& testInfo) {
        std::string name = testInfo.param.effect;
        std::erase(name, '-');
        return name;
    });

// A render of more than five seconds shows its progress on a terminal, up
// to 100 %, and nothing elsewhere or when asked to be quiet; a short one
// shows none.
TEST_F(Renderer, ShowsProgressOnATerminalOnlyForLongFiles) {
    writeSound(scratch.file("long.wav"), {std::vector<float>(6 * kRate)}, kRate, kFloatWav);
    writeSound(scratch.file("short.wav"), {std::vector<float>(4 * kRate)}, kRate, kFloatWav);
    const std::string out = scratch.file("out.wav");
    const RendererRun shown = runRendererOnTerminal({"-e", "swell", scratch.file("long.wav"), out});
    ASSERT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("] 100%"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("\r["), std::string::npos);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-e", "swell", "--quiet", scratch.file("long.wav"), out},
          std::vector<std::string>{"-e", "swell", scratch.file("short.wav"), out}}) {
        const RendererRun quiet = runRendererOnTerminal(arguments);
        ASSERT_EQ(quiet.status, 0) << quiet.output;
        EXPECT_EQ(quiet.output, "") << arguments[2];
    }
    const RendererRun redirected =
        runRenderer({"-e", "swell", scratch.file("long.wav"), out}, scratch.path());
    ASSERT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.errors, "");
}

TEST_F(Renderer, ListsTheTenEffectsAndAnEffectsParameters) {
    const RendererRun effects = render({"--list"});
    ASSERT_EQ(effects.status, 0);
    EXPECT_EQ(std::count(effects.output.begin(), effects.output.end(), '\n'), 10);
    EXPECT_NE(effects.output.find("chorus-spectral        Zelvane: Chorus (Spectral)\n"), std::string::npos);
    const RendererRun params = render({"--effect", "pitch-shifter", "--list-params"});
    ASSERT_EQ(params.status, 0);
    EXPECT_NE(params.output.find("-24 to 24 in whole steps; default none\n"), std::string::npos)
        << params.output;
    EXPECT_NE(params.output.find("2ms to 15ms; default 10ms; unit ms\n"), std::string::npos) << params.output;
}

// ---- Refusals ---------------------------------------------------------------------

struct Refusal {
    std::string name;
    std::vector<std::string> arguments; // "IN" and "OUT" stand for the scratch files
    // Parts of the one line, around a parameter's module where it may have one.
    std::vector<std::string> message;
    int status;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RendererRefusal : public testing::TestWithParam<Refusal> {};

// One line naming what is wrong, its own exit status, and nothing written:
// no output, no temporary file, an earlier output untouched.
TEST_P(RendererRefusal, SaysWhyAndWritesNothing) {
    const Refusal& refusal = GetParam();
    ScratchFolder scratch;
    writeSound(scratch.file("in.wav"), stereoProgramme(4800), kRate, kFloatWav);
    writeSound(scratch.file("three.wav"),
               {std::vector<float>(480), std::vector<float>(480), std::vector<float>(480)}, kRate, kFloatWav);
    std::ofstream(scratch.file("text.wav")) << "not a sound file\n";
    std::ofstream(scratch.file("earlier.wav")) << "an earlier output\n";
    std::ofstream(scratch.file("locked.wav")) << "a write-protected output\n";
    std::filesystem::permissions(scratch.file("locked.wav"), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::others_read);
    std::filesystem::create_directory(scratch.file("folder.wav"));
    std::filesystem::create_symlink(scratch.file("earlier.wav"), scratch.file("link.wav"));
    writeSound(scratch.file("in.mp3"), stereoProgramme(4800), kRate,
               SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    // A WAV whose header gives a rate of 0 (bytes 24 to 27).
    writeSound(scratch.file("rate0.wav"), {std::vector<float>(480)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::fstream header(scratch.file("rate0.wav"), std::ios::binary | std::ios::in | std::ios::out);
        header.seekp(24);
        header.write("\0\0\0\0", 4);
    }
    const bool needsStates =
        std::any_of(refusal.arguments.begin(), refusal.arguments.end(),
                    [](const std::string& argument) { return argument.ends_with(".cbor"); });
    if (needsStates) {
        // A preset cut short, as a failed copy leaves it, and another effect's.
        ASSERT_EQ(
            runRenderer({"-e", "pitch-shifter", "--save-state", scratch.file("whole.cbor")}, scratch.path())
                .status,
            0);
        // Chorus (Spectral) names its state otherwise than --list names it.
        for (const char* effect : {"octaver", "chorus-spectral"}) {
            ASSERT_EQ(runRenderer({"-e", effect, "--save-state", scratch.file(std::string(effect) + ".cbor")},
                                  scratch.path())
                          .status,
                      0);
        }
        std::vector<char> bytes(std::filesystem::file_size(scratch.file("whole.cbor")));
        std::ifstream(scratch.file("whole.cbor"), std::ios::binary).read(bytes.data(), std::ssize(bytes));
        std::ofstream(scratch.file("cut.cbor"), std::ios::binary)
            .write(bytes.data(), std::ssize(bytes) * 3 / 4);
        // CBOR maps that are no saved state, though the plug-in would read them.
        writeBytes(scratch.file("empty.cbor"), Cbor::map({}).bytes());
        writeBytes(scratch.file("name.cbor"), Cbor::map({{"name", "Zelvane: Octaver"}}).bytes());
        writeBytes(scratch.file("numbers.cbor"), Cbor::map({{1, 2}, {3, 4}}).bytes());
        // A name that would clear the terminal, forge a line of its own and
        // run on for a megabyte.
        const std::string runOn = "\x1b[2J\nzelvane-render: forged" + std::string(1 << 20, 'x');
        writeBytes(scratch.file("escape.cbor"), Cbor::map({{"name", std::string_view(runOn)}}).bytes());
    }
    const std::vector<std::string> before = scratch.names();

    std::vector<std::string> arguments{"--quiet"};
    for (const std::string& argument : refusal.arguments) {
        arguments.push_back(argument == "IN"    ? scratch.file("in.wav")
                            : argument == "OUT" ? scratch.file("out.wav")
                            // The output, not there yet, by another path.
                            : argument == "OUT_BY_FOLDER" ? scratch.file("folder.wav/../out.wav")
                                                          : argument);
        for (const char* name :
             {"three.wav", "text.wav", "earlier.wav", "out.flac", "missing.wav", "state.cbor", "locked.wav",
              "folder.wav", "cut.cbor", "octaver.cbor", "chorus-spectral.cbor", "escape.cbor", "in.wav",
              "link.wav", "in.mp3", "rate0.wav", "empty.cbor", "name.cbor", "numbers.cbor"}) {
            if (arguments.back() == name) arguments.back() = scratch.file(name);
        }
    }
    const RendererRun run = runRenderer(arguments, scratch.path());
    EXPECT_EQ(run.status, refusal.status) << run.errors;
    for (const std::string& part : refusal.message)
        EXPECT_NE(run.errors.find(part), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << run.errors.substr(0, 200);
    EXPECT_LT(run.errors.size(), 1000U) << run.errors.substr(0, 200);
    EXPECT_TRUE(run.output.empty()) << run.output;
    EXPECT_EQ(scratch.names(), before);
    for (const auto& [name, text] : {std::pair{"earlier.wav", "an earlier output"},
                                     std::pair{"locked.wav", "a write-protected output"}}) {
        std::ifstream earlier(scratch.file(name));
        std::string line;
        std::getline(earlier, line);
        EXPECT_EQ(line, text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryBadInput, RendererRefusal,
    testing::Values(
        Refusal{"UnknownEffect",
                {"-e", "pitch-shiftr", "IN", "OUT"},
                {"unknown effect \"pitch-shiftr\"; did you mean pitch-shifter?"},
                2},
        Refusal{"UnknownParameter",
                {"-e", "pitch-shifter", "--set", "semitone=3", "IN", "OUT"},
                {"unknown parameter \"semitone\"; did you mean ", "semitones?"},
                2},
        Refusal{"NameTwoShare",
                {"-e", "pitch-shifter", "--set", "smoothing=1", "IN", "OUT"},
                {"parameter \"smoothing\" is ambiguous: name one of ", "smoothing (id "},
                2},
        Refusal{"ValueOutOfRange",
                {"-e", "pitch-shifter", "--set", "semitones=30", "IN", "OUT"},
                {"30 is out of range for \"", "semitones\": -24 to 24"},
                2},
        Refusal{"RangeValueOutOfRange",
                {"-e", "pitch-shifter", "--set", "latency=40ms", "IN", "OUT"},
                {"40ms is out of range for \"", "latency\": 2ms to 15ms"},
                2},
        Refusal{"ValueNoText",
                {"-e", "pitch-shifter", "--set", "timbre=lots", "IN", "OUT"},
                {"\"lots\" is no value of \"timbre\""},
                2},
        Refusal{"OptionNoText",
                {"-e", "cleanup", "--set", "mode=loud", "IN", "OUT"},
                {"\"loud\" is no value of \"mode\": give a number or one of noise, static, adaptive"},
                2},
        Refusal{"NumberNoOptionShows",
                {"-e", "pitch-shifter", "--set", "iterations=3", "IN", "OUT"},
                {"\"3\" is no value of \"", "iterations\": one of 1, 2, 4, 8"},
                2},
        Refusal{"UnknownUnit",
                {"-e", "pitch-shifter", "--set", "latency=5 furlongs", "IN", "OUT"},
                {"\"furlongs\" is no unit of \"", "latency\": its units are ms"},
                2},
        Refusal{"SettingWithoutValue",
                {"-e", "pitch-shifter", "--set", "semitones", "IN", "OUT"},
                {"--set takes NAME=VALUE"},
                2},
        Refusal{"NoEffect", {"IN", "OUT"}, {"name an effect with --effect"}, 2},
        Refusal{"OneFile", {"-e", "swell", "IN"}, {"give an output file after the input ", "in.wav"}, 2},
        Refusal{"ThreeFiles",
                {"-e", "swell", "IN", "OUT", "earlier.wav"},
                {"give one input and one output file, not 3: ", "earlier.wav"},
                2},
        Refusal{"UnknownOption",
                {"-e", "swell", "--semitones", "3", "IN", "OUT"},
                {"unknown option --semitones"},
                2},
        Refusal{"NotesForAnEffectWithout",
                {"-e", "swell", "--notes", "60", "IN", "OUT"},
                {"swell takes no notes"},
                2},
        Refusal{"NotesOutOfRange",
                {"-e", "frequency-snap", "--notes", "60,128", "IN", "OUT"},
                {"--notes takes MIDI keys from 0 to 127"},
                2},
        Refusal{"UnknownFormat",
                {"-e", "swell", "--format", "8", "IN", "OUT"},
                {"--format takes float, 24 or 16"},
                2},
        Refusal{
            "OutputOfNoKnownKind", {"-e", "swell", "IN", "earlier.mp3"}, {"cannot tell the format of"}, 2},
        Refusal{
            "OutputIsStandardOutput",
            {"-e", "swell", "IN", "-"},
            {"OUTPUT must be a file, not - (standard output): name the file to write, ./- for one named -"},
            2},
        Refusal{"FloatIntoFlac",
                {"-e", "swell", "IN", "out.flac"},
                {"out.flac cannot hold 32-bit float samples: choose --format 24 or 16"},
                2},
        Refusal{"MissingInput", {"-e", "swell", "missing.wav", "OUT"}, {"No such file or directory"}, 3},
        Refusal{"InputNoSound", {"-e", "swell", "text.wav", "OUT"}, {"cannot read"}, 3},
        Refusal{"ThreeChannels", {"-e", "swell", "three.wav", "OUT"}, {"has 3 channels"}, 3},
        Refusal{"StateNoState",
                {"-e", "swell", "--state", "text.wav", "IN", "OUT"},
                {"text.wav is not a saved state"},
                3},
        Refusal{"MissingState", {"-e", "swell", "--state", "state.cbor", "IN", "OUT"}, {"cannot read"}, 3},
        Refusal{
            "OutputFolderMissing", {"-e", "swell", "IN", "/nonexistent-folder/out.wav"}, {"cannot write"}, 4},
        Refusal{"OutputIsAFolder", {"-e", "swell", "IN", "folder.wav"}, {"folder.wav: it is a folder"}, 4},
        Refusal{"InputIsAFolder",
                {"-e", "swell", "folder.wav", "OUT"},
                {"cannot read ", "folder.wav: it is a folder; name a sound file"},
                3},
        Refusal{"OutputWriteProtected",
                {"-e", "swell", "IN", "locked.wav"},
                {"locked.wav is write-protected"},
                4},
        Refusal{"PresetWriteProtected",
                {"-e", "swell", "--save-state", "locked.wav"},
                {"locked.wav is write-protected"},
                4},
        Refusal{"StateCutShort",
                {"-e", "pitch-shifter", "--state", "cut.cbor", "IN", "OUT"},
                {"cut.cbor is an incomplete saved state of pitch-shifter\n"},
                3},
        Refusal{"StateOfAnotherEffect",
                {"-e", "pitch-shifter", "--state", "octaver.cbor", "IN", "OUT"},
                {"octaver.cbor is a saved state of octaver, not of pitch-shifter\n"},
                3},
        Refusal{"StateOfAnEffectNamingItsStateOtherwise",
                {"-e", "octaver", "--state", "chorus-spectral.cbor", "IN", "OUT"},
                {"chorus-spectral.cbor is a saved state of chorus-spectral, not of octaver\n"},
                3},
        Refusal{"StateNamedWithControlsAtLength",
                {"-e", "octaver", "--state", "escape.cbor", "IN", "OUT"},
                {"escape.cbor is a saved state of \"\\x1B[2J\\x0Azelvane-render: forgedxxx",
                 "xxx... (1048603 bytes)\" (no effect of this plug-in), not of octaver\n"},
                3},
        Refusal{"StateAnEmptyMap",
                {"-e", "octaver", "--state", "empty.cbor", "IN", "OUT"},
                {"empty.cbor is an empty CBOR map, not a saved state"},
                3},
        Refusal{"StateOnlyAName",
                {"-e", "octaver", "--state", "name.cbor", "IN", "OUT"},
                {"name.cbor is a CBOR map with the name of octaver but none of its settings, not a "
                 "saved state"},
                3},
        Refusal{"StateWithoutAName",
                {"-e", "octaver", "--state", "numbers.cbor", "IN", "OUT"},
                {"numbers.cbor is a CBOR map without a \"name\", not a saved state"},
                3},
        Refusal{"ListWithFiles",
                {"--list", "IN", "OUT"},
                {"--list lists and writes nothing: give it without INPUT, OUTPUT and --save-state"},
                2},
        Refusal{"ListParamsWithFiles",
                {"-e", "octaver", "--list-params", "IN", "earlier.wav"},
                {"--list-params lists and writes nothing: give it without INPUT, OUTPUT and --save-state"},
                2},
        Refusal{"ListParamsWithAPreset",
                {"-e", "octaver", "--list-params", "--save-state", "state.cbor"},
                {"--list-params lists and writes nothing"},
                2},
        Refusal{"OutputOverAnEarlierFailure",
                {"-e", "swell", "--set", "sweep=5", "IN", "earlier.wav"},
                {"out of range"},
                2},
        Refusal{"NoPlugin", {"--plugin", "/nonexistent/zelvane.clap", "--list"}, {"cannot load"}, 5},
        Refusal{"PresetIsTheOutput",
                {"-e", "octaver", "IN", "earlier.wav", "--save-state", "earlier.wav"},
                {"OUTPUT and --save-state name the same file, ",
                 "earlier.wav: give the preset a name of its own"},
                2},
        Refusal{"PresetIsTheOutputThroughALink",
                {"-e", "octaver", "IN", "earlier.wav", "--save-state", "link.wav"},
                {"OUTPUT and --save-state name the same file, ", "link.wav"},
                2},
        Refusal{"PresetIsANewOutputByAnotherPath",
                {"-e", "octaver", "IN", "OUT", "--save-state", "OUT_BY_FOLDER"},
                {"OUTPUT and --save-state name the same file, "},
                2},
        Refusal{"PresetIsTheInput",
                {"-e", "cleanup", "--save-state", "in.wav", "in.wav", "OUT"},
                {"--save-state names the input, ", "in.wav: give the preset a name of its own"},
                2},
        Refusal{"PresetOverASoundFile",
                {"-e", "cleanup", "--save-state", "earlier.wav"},
                {"--save-state would replace ", "earlier.wav, which is not a saved state: name a new file"},
                4},
        Refusal{"PresetOverAMapWithoutAName",
                {"-e", "cleanup", "--save-state", "numbers.cbor"},
                {"--save-state would replace ", "numbers.cbor, which is not a saved state"},
                4},
        Refusal{"Mp3SamplesIntoAWav",
                {"-e", "swell", "in.mp3", "OUT"},
                {"out.wav cannot hold MPEG Layer III samples: choose --format float, 24 or 16"},
                2},
        Refusal{"InputWithoutARate",
                {"-e", "swell", "rate0.wav", "OUT"},
                {"rate0.wav: its header gives no sample rate or no channels; the file is damaged"},
                3},
        Refusal{"StateIsAFolder",
                {"-e", "swell", "--state", "folder.wav", "IN", "OUT"},
                {"cannot read ", "folder.wav: it is a folder; name a file"},
                3}),
    [](const testing::TestParamInfo<Refusal>& testInfo) { return testInfo.param.name; });

} // namespace
} // namespace zelvane::test
