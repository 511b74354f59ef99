#include "render/program/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/clap_library.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

const fs::path kBuildFolder = fs::path(ZELVANE_RENDER_PATH).parent_path();

RendererLaunch launchOf(const std::string& program, const fs::path& folder,
                        const std::vector<std::string>& environment) {
    RendererLaunch launch;
    launch.program = program;
    launch.folder = folder;
    launch.environment = environment;
    return launch;
}

class RendererFiles : public testing::Test {
protected:
    ScratchFolder scratch;
};

// An output the renderer cannot write is refused before it reads and
// renders the input, not after: a long render shows no progress first.
TEST_F(RendererFiles, RefusesABadOutputBeforeTheRender) {
    writeSound(scratch.file("long.wav"), {std::vector<float>(6 * kRate)}, kRate, kFloatWav);
    fs::create_directory(scratch.file("folder.wav"));
    std::ofstream(scratch.file("locked.wav")) << "write-protected\n";
    fs::permissions(scratch.file("locked.wav"), fs::perms::owner_read);
    const std::vector<std::vector<std::string>> outputs = {
        {scratch.file("missing/out.wav")},
        {scratch.file("folder.wav")},
        {scratch.file("locked.wav")},
        {scratch.file("out.wav"), "--save-state", scratch.file("missing/preset.cbor")},
    };
    for (const std::vector<std::string>& output : outputs) {
        std::vector<std::string> arguments{"-e", "swell", scratch.file("long.wav")};
        arguments.insert(arguments.end(), output.begin(), output.end());
        const RendererRun run = runRendererOnTerminal(arguments);
        EXPECT_EQ(run.status, 4) << output[0] << ": " << run.output;
        EXPECT_EQ(run.output.find("\r["), std::string::npos) << output.back() << ": " << run.output;
    }
    EXPECT_FALSE(fs::exists(scratch.file("out.wav")));
}

// A file replaced keeps its mode; a new one gets the usual mode.
TEST_F(RendererFiles, AReplacedOutputKeepsItsMode) {
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    std::ofstream(scratch.file("private.wav")) << "an earlier output\n";
    fs::permissions(scratch.file("private.wav"), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* name : {"private.wav", "new.wav"}) {
        const RendererRun run =
            runRenderer({"-q", "-e", "swell", scratch.file("in.wav"), scratch.file(name)}, scratch.path());
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    EXPECT_EQ(fs::status(scratch.file("private.wav")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(scratch.file("new.wav")).permissions()), 0666 & ~mask);
}

// Waits until a file whose name holds `part` is written to in `folder`;
// false when nothing is within a minute.
bool awaitWriteTo(int watch, const std::string& part) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 60000) != 1) return false;
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).find(part) != std::string::npos) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Interrupted while it writes, the renderer removes its temporary file and
// dies of the signal, as a shell expects (128 + its number there).
TEST_F(RendererFiles, AnInterruptLeavesNothingBehind) {
    writeSound(scratch.file("long.wav"),
               {noisePlusTones(60 * kRate, kRate, 1), noisePlusTones(60 * kRate, kRate, 2)}, kRate,
               kFloatWav);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        inotify_add_watch(watch, scratch.path().c_str(), IN_MODIFY);
        const pid_t child = startRenderer(
            {"-q", "-e", "swell", scratch.file("long.wav"), scratch.file("out.wav")}, scratch.path());
        const bool writing = awaitWriteTo(watch, ".partial-");
        close(watch);
        kill(child, signal);
        const RendererRun run = finishRenderer(child, scratch.path());
        ASSERT_TRUE(writing);
        EXPECT_EQ(run.signal, signal) << run.status << " " << run.errors;
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"long.wav"}) << signal;
    }
}

// The renderer reads, renders and writes a block at a time: fed half a
// file through a pipe, it writes output before the rest arrives, and the
// whole file comes out as from disk.
TEST_F(RendererFiles, WritesOutputBeforeTheInputHasEnded) {
    writeSound(scratch.file("long.wav"),
               {noisePlusTones(10 * kRate, kRate, 1), noisePlusTones(10 * kRate, kRate, 2)}, kRate,
               kFloatWav);
    std::vector<char> bytes(fs::file_size(scratch.file("long.wav")));
    std::ifstream(scratch.file("long.wav"), std::ios::binary).read(bytes.data(), std::ssize(bytes));
    ASSERT_EQ(mkfifo(scratch.file("pipe.wav").c_str(), 0600), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, scratch.path().c_str(), IN_MODIFY);
    const pid_t child = startRenderer(
        {"-q", "-e", "swell", scratch.file("pipe.wav"), scratch.file("piped.wav")}, scratch.path());
    // A renderer gone early must not take the test with it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int pipe = open(scratch.file("pipe.wav").c_str(), O_WRONLY | O_CLOEXEC);
    const std::size_t half = bytes.size() / 2;
    const bool halfWritten = pipe >= 0 && write(pipe, bytes.data(), half) == std::ssize(bytes) / 2;
    const bool writing = halfWritten && awaitWriteTo(watch, ".partial-");
    const bool restWritten = pipe >= 0 && write(pipe, bytes.data() + half, bytes.size() - half) ==
                                              std::ssize(bytes) - std::ssize(bytes) / 2;
    if (pipe >= 0) close(pipe);
    close(watch);
    std::signal(SIGPIPE, previous);
    const RendererRun run = finishRenderer(child, scratch.path());
    EXPECT_TRUE(halfWritten && restWritten);
    EXPECT_TRUE(writing);
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(
        runRenderer({"-q", "-e", "swell", scratch.file("long.wav"), scratch.file("read.wav")}, scratch.path())
            .status,
        0);
    EXPECT_EQ(readSound(scratch.file("piped.wav")).channels, readSound(scratch.file("read.wav")).channels);
}

// Samples beyond full scale clip in integer outputs, and the renderer says
// how many and how loud, as sox does; a float output keeps them.
TEST_F(RendererFiles, SaysHowManySamplesAnIntegerOutputClipped) {
    std::vector<float> loud = sine(kRate / 2, 220.0, kRate, 0.46);
    const std::vector<float> fifth = sine(kRate / 2, 330.0, kRate, 0.46);
    for (std::size_t t = 0; t < loud.size(); ++t) loud[t] += fifth[t];
    writeSound(scratch.file("loud.wav"), {loud}, kRate, kFloatWav);
    auto render = [&](const std::string& format, const std::string& output) {
        return runRenderer({"-q", "-e", "chorus-pitch-shifter", "--format", format, scratch.file("loud.wav"),
                            scratch.file(output)},
                           scratch.path());
    };
    const RendererRun floats = render("float", "float.wav");
    ASSERT_EQ(floats.status, 0) << floats.errors;
    EXPECT_EQ(floats.errors, "");
    const std::vector<float> kept = readSound(scratch.file("float.wav")).channels[0];
    const auto clipped = std::count_if(kept.begin(), kept.end(), [](float x) { return std::abs(x) > 1.0f; });
    ASSERT_GT(clipped, 0);
    float peak = 0.0f;
    for (const float x : kept) peak = std::max(peak, std::abs(x));
    char expected[128];
    std::snprintf(expected, sizeof expected, "warning: %ld samples clipped in %s (peak %+.2f dBFS)", clipped,
                  scratch.file("out.wav").c_str(), 20.0 * std::log10(double(peak)));
    for (const char* format : {"16", "24"}) {
        const RendererRun run = render(format, "out.wav");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find(expected), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
}

// The plug-in is found where it was named, a bare name being a path, else
// beside the program and then where CLAP hosts look for it.
TEST_F(RendererFiles, FindsThePlugin) {
    const fs::path program = scratch.path() / "bin" / "zelvane-render";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZELVANE_RENDER_PATH, program);
    fs::create_directories(scratch.path() / "home" / ".clap");
    fs::create_directories(scratch.path() / "empty");
    fs::create_symlink(builtPluginPath(), scratch.path() / "home" / ".clap" / "zelvane.clap");
    const std::string home = "HOME=" + (scratch.path() / "home").string();
    struct Case {
        RendererLaunch launch;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {launchOf(ZELVANE_RENDER_PATH, kBuildFolder, {}), {"--plugin", "zelvane.clap", "--list"}},
        {launchOf(program, {}, {"CLAP_PATH=/nonexistent:" + kBuildFolder.string(), "HOME=/"}), {"--list"}},
        {launchOf(program, {}, {"CLAP_PATH=", home}), {"--list"}},
    };
    for (const Case& c : cases) {
        const RendererRun run = runRenderer(c.arguments, scratch.path(), c.launch);
        EXPECT_EQ(run.status, 0) << c.launch.program << ": " << run.errors;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 10);
    }
    if (!fs::exists("/usr/lib/clap/zelvane.clap")) {
        const RendererRun alone =
            runRenderer({"--list"}, scratch.path(),
                        launchOf(program, {}, {"CLAP_PATH=", "HOME=" + (scratch.path() / "empty").string()}));
        EXPECT_EQ(alone.status, 5);
        EXPECT_NE(alone.errors.find("cannot find zelvane.clap beside this program, in ../lib/clap from it, in "
                                    "CLAP_PATH"),
                  std::string::npos)
            << alone.errors;
    }
}

TEST_F(RendererFiles, TellsItsVersionAndItsUsageWithoutArguments) {
    const RendererRun version = runRenderer({"--version"}, scratch.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("zelvane-render 1.")) << version.output;
    const RendererRun bare = runRenderer({}, scratch.path());
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.output, "");
    EXPECT_TRUE(bare.errors.starts_with("Usage: zelvane-render --effect NAME")) << bare.errors;
    EXPECT_EQ(std::count(bare.errors.begin(), bare.errors.end(), '\n'), 1);
}

// The command lines of a text that start with `command`, without their
// leading spaces.
std::vector<std::string> commandLines(const std::string& text, const std::string& command) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.starts_with(command + " ")) lines.push_back(line);
    }
    return lines;
}

// Runs command lines as written, through a shell, in order.
void expectEachRuns(const std::vector<std::string>& lines, const ScratchFolder& scratch,
                    const RendererLaunch& shell) {
    for (const std::string& line : lines) {
        const RendererRun run = runRenderer({"-c", line}, scratch.path(), shell);
        EXPECT_EQ(run.status, 0) << line << "\n" << run.errors;
    }
}

// Every example of --help runs as written, on a sound file named as there,
// with the renderer on the PATH as installed.
TEST_F(RendererFiles, EveryExampleOfTheHelpRuns) {
    writeSound(scratch.file("in.wav"),
               {noisePlusTones(kRate / 4, kRate, 1), noisePlusTones(kRate / 4, kRate, 2)}, kRate,
               SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const RendererRun help = runRenderer({"--help"}, scratch.path());
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> lines = commandLines(help.output, "zelvane-render");
    EXPECT_GE(lines.size(), 5u);
    expectEachRuns(lines, scratch,
                   launchOf("/bin/sh", scratch.path(), {"PATH=" + kBuildFolder.string() + ":/usr/bin:/bin"}));
}

// Every example of the README runs as written after its own build steps:
// from a checkout whose build/release is this build.
TEST_F(RendererFiles, EveryExampleOfTheReadmeRuns) {
    std::ifstream readme(fs::path(ZELVANE_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << readme.rdbuf();
    fs::create_directories(scratch.path() / "build");
    fs::create_directory_symlink(kBuildFolder, scratch.path() / "build" / "release");
    std::vector<std::string> lines = commandLines(text.str(), "build/release/zelvane-render");
    EXPECT_GE(lines.size(), 6u);
    EXPECT_TRUE(commandLines(text.str(), "zelvane-render").empty()) << "needs an install first";
    expectEachRuns(lines, scratch, launchOf("/bin/sh", scratch.path(), {}));
}

} // namespace
} // namespace zelvane::test
