#include "render/program/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 4800;
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

RendererLaunch shellIn(const ScratchFolder& scratch) {
    RendererLaunch launch;
    launch.program = "/bin/sh";
    launch.folder = scratch.path();
    return launch;
}

// The renderer as a shell command line, the effect and options all fixed.
std::string renderCommand(const std::string& options) {
    return std::string(ZELVANE_RENDER_PATH) + " -q -e swell " + options + " ";
}

// The offset of a chunk's size, just after its id.
std::size_t sizeOfChunk(const std::vector<char>& bytes, const char (&id)[5]) {
    const auto chunk = std::search(bytes.begin(), bytes.end(), std::begin(id), std::end(id) - 1);
    EXPECT_NE(chunk, bytes.end()) << id;
    return static_cast<std::size_t>(chunk - bytes.begin()) + 4;
}

void putLittleEndian(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void putBigEndian(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// A whole WAV whose header leaves its length open as a writer to a pipe
// does: the data chunk's size and the RIFF size both `dataSize`.
std::vector<char> wavOfOpenLength(const std::string& whole, std::uint32_t dataSize) {
    std::vector<char> bytes = bytesOf(whole);
    putLittleEndian(bytes, 4, dataSize);
    putLittleEndian(bytes, sizeOfChunk(bytes, "data"), dataSize);
    return bytes;
}

// A whole 16-bit stereo AIFF whose header leaves its length open as sox
// writes one to a pipe: 0x7F000000 bytes of samples, counted in frames.
std::vector<char> aiffAsSoxPipesIt(const std::string& whole) {
    std::vector<char> bytes = bytesOf(whole);
    constexpr std::uint32_t kSamples = 0x7F000000u;
    putBigEndian(bytes, 4, kSamples + static_cast<std::uint32_t>(bytes.size() - kFrames * 4 - 8));
    // COMM: its size, the channels (2 bytes), then the frames.
    putBigEndian(bytes, sizeOfChunk(bytes, "COMM") + 4 + 2, kSamples / 4);
    // SSND: its offset and block size (8 bytes) before the samples.
    putBigEndian(bytes, sizeOfChunk(bytes, "SSND"), kSamples + 8);
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
}

// A header that leaves its length open, with the placeholder sox writes or
// the largest sizes, announces nothing: the file renders as the whole input,
// from a pipe or from disk, without a word of a cut; and into an AIFF, whose
// writer guards the size as it goes.
TEST(RendererPipes, AnOpenLengthIsNoAnnouncement) {
    ScratchFolder scratch;
    const AudioChannels input = {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)};
    constexpr int k16 = SF_FORMAT_PCM_16;
    writeSound(scratch.file("in.wav"), input, kRate, SF_FORMAT_WAV | k16);
    writeSound(scratch.file("in.aiff"), input, kRate, SF_FORMAT_AIFF | k16);
    writeBytes(scratch.file("sox.wav"), wavOfOpenLength(scratch.file("in.wav"), 0x7FFFF000u));
    writeBytes(scratch.file("signed.wav"), wavOfOpenLength(scratch.file("in.wav"), 0x7FFFFFFFu));
    writeBytes(scratch.file("sox.aiff"), aiffAsSoxPipesIt(scratch.file("in.aiff")));
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("--format float");
    ASSERT_EQ(runRenderer({"-c", render + "in.wav whole.wav"}, scratch.path(), shell).status, 0);
    const AudioChannels whole = readSound(scratch.file("whole.wav")).channels;
    for (const char* name : {"sox.wav", "signed.wav", "sox.aiff"}) {
        for (const char* output : {"out.wav", "out.aiff"}) {
            for (const std::string& command : {"cat " + std::string(name) + " | " + render + "- " + output,
                                               render + name + " " + output}) {
                const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
                EXPECT_EQ(run.status, 0) << command << ": " << run.errors;
                EXPECT_EQ(run.errors, "") << command;
                EXPECT_EQ(readSound(scratch.file(output)).channels, whole) << command;
                std::filesystem::remove(scratch.file(output));
            }
        }
    }
}

// Standard error a pipe nobody reads any more, a warning written once
// OUTPUT is in place fails quietly: the preset is still saved and the exit
// status is 0. (A SIGPIPE sent from outside still ends the program, as
// ASignalThatEndsItLeavesNothingBehind shows.)
TEST(RendererPipes, AClosedStandardErrorEndsNoRender) {
    ScratchFolder scratch;
    std::vector<float> loud = noisePlusTones(kFrames, kRate, 1);
    for (float& sample : loud) sample *= 8.0f;
    writeSound(scratch.file("loud.wav"), {loud}, kRate, kFloatWav);
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("--format 16 --save-state p.cbor") + "loud.wav out.wav";
    const RendererRun said = runRenderer({"-c", render}, scratch.path(), shell);
    ASSERT_EQ(said.status, 0) << said.errors;
    ASSERT_NE(said.errors.find("warning: "), std::string::npos) << said.errors;
    std::filesystem::remove(scratch.file("out.wav"));
    std::filesystem::remove(scratch.file("p.cbor"));
    // Descriptor 4 is a pipe's writing end whose only reader, 3, is closed.
    const RendererRun unsaid =
        runRenderer({"-c", "mkfifo errors && exec 3<>errors 4>errors 3<&- && " + render + " 2>&4; echo $?"},
                    scratch.path(), shell);
    EXPECT_EQ(unsaid.output, "0\n") << unsaid.errors;
    EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), kFrames);
    EXPECT_GT(std::filesystem::file_size(scratch.file("p.cbor")), 0U);
}

} // namespace
} // namespace zelvane::test
