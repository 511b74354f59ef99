#include "render/program/sound_files/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A whole AIFF of kFrames frames of `frameBytes` bytes whose header
// announces `frames` frames, its sizes all agreeing, as sox writes one to a
// pipe.
std::vector<char> aiffAnnouncing(const std::string& whole, std::size_t frameBytes, std::uint32_t frames) {
    std::vector<char> bytes = bytesOf(whole);
    const auto samples = static_cast<std::uint32_t>(frames * frameBytes);
    putBigEndian(bytes, 4, samples + static_cast<std::uint32_t>(bytes.size() - kFrames * frameBytes - 8));
    // COMM: its size, the channels (2 bytes), then the frames.
    putBigEndian(bytes, sizeOfChunk(bytes, "COMM") + 4 + 2, frames);
    // SSND: its offset and block size (8 bytes) before the samples.
    putBigEndian(bytes, sizeOfChunk(bytes, "SSND"), samples + 8);
    return bytes;
}

// A whole 16-bit stereo AIFF whose header leaves its length open as sox
// writes one to a pipe: 0x7F000000 bytes of samples, counted in frames.
std::vector<char> aiffAsSoxPipesIt(const std::string& whole) {
    return aiffAnnouncing(whole, 4, 0x7F000000u / 4);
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

// A header of each sample size and channel count as sox writes it, by the
// number it writes: a WAV's data chunk size or an AIFF's frames.
struct Header {
    const char* name;
    int format;
    std::size_t channels;
    std::uint32_t count;
};

std::size_t frameBytesOf(const Header& header) {
    switch (header.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return header.channels;
    case SF_FORMAT_PCM_16:
        return 2 * header.channels;
    case SF_FORMAT_PCM_24:
        return 3 * header.channels;
    case SF_FORMAT_DOUBLE:
        return 8 * header.channels;
    default:
        return 4 * header.channels;
    }
}

// The whole input of kFrames frames as libsndfile writes it, then the same
// with the header's count put in its place.
void writeAnnouncing(const ScratchFolder& scratch, const Header& header) {
    const AudioChannels input = {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)};
    const std::string whole = scratch.file(std::string("whole-") + header.name);
    writeSound(whole, AudioChannels(input.begin(), input.begin() + std::ptrdiff_t(header.channels)), kRate,
               header.format);
    const bool aiff = (header.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
    writeBytes(scratch.file(header.name), aiff ? aiffAnnouncing(whole, frameBytesOf(header), header.count)
                                               : wavOfOpenLength(whole, header.count));
}

// sox leaves a length open with the whole frames that fit its placeholder
// bytes, so each sample size has a placeholder of its own: a 24-bit WAV
// from `sox chord.wav -t wav - tempo 1.1` announces no 357913258 frames.
// Each renders whole, without a word, from a pipe and from the file, into a
// WAV and into an AIFF. The counts are those sox 14.4.2 writes.
TEST(RendererPipes, SoxLeavesTheLengthOpenAtEverySampleSize) {
    ScratchFolder scratch;
    constexpr int kWav = SF_FORMAT_WAV;
    constexpr int kWavex = SF_FORMAT_WAVEX;
    constexpr int kAiff = SF_FORMAT_AIFF;
    const Header headers[] = {
        {"u8-mono.wav", kWav | SF_FORMAT_PCM_U8, 1, 0x7FFFF000u},
        {"u8-stereo.wav", kWav | SF_FORMAT_PCM_U8, 2, 0x7FFFF000u},
        {"16-mono.wav", kWav | SF_FORMAT_PCM_16, 1, 0x7FFFF000u},
        {"16-stereo.wav", kWav | SF_FORMAT_PCM_16, 2, 0x7FFFF000u},
        {"24-mono.wav", kWavex | SF_FORMAT_PCM_24, 1, 0x7FFFEFFFu},
        {"24-stereo.wav", kWavex | SF_FORMAT_PCM_24, 2, 0x7FFFEFFCu},
        {"32-mono.wav", kWavex | SF_FORMAT_PCM_32, 1, 0x7FFFF000u},
        {"32-stereo.wav", kWavex | SF_FORMAT_PCM_32, 2, 0x7FFFF000u},
        {"float-mono.wav", kWav | SF_FORMAT_FLOAT, 1, 0x7FFFF000u},
        {"float-stereo.wav", kWav | SF_FORMAT_FLOAT, 2, 0x7FFFF000u},
        {"double-stereo.wav", kWav | SF_FORMAT_DOUBLE, 2, 0x7FFFF000u},
        // sox writes no float AIFF: 32 bits are integers there.
        {"8-mono.aiff", kAiff | SF_FORMAT_PCM_S8, 1, 0x7F000000u},
        {"8-stereo.aiff", kAiff | SF_FORMAT_PCM_S8, 2, 0x3F800000u},
        {"16-mono.aiff", kAiff | SF_FORMAT_PCM_16, 1, 0x3F800000u},
        {"16-stereo.aiff", kAiff | SF_FORMAT_PCM_16, 2, 0x1FC00000u},
        {"24-mono.aiff", kAiff | SF_FORMAT_PCM_24, 1, 0x2A555555u},
        {"24-stereo.aiff", kAiff | SF_FORMAT_PCM_24, 2, 0x152AAAAAu},
        {"32-mono.aiff", kAiff | SF_FORMAT_PCM_32, 1, 0x1FC00000u},
        {"32-stereo.aiff", kAiff | SF_FORMAT_PCM_32, 2, 0x0FE00000u},
    };
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("--format float");
    for (const Header& header : headers) {
        writeAnnouncing(scratch, header);
        const std::string name = header.name;
        ASSERT_EQ(runRenderer({"-c", render + "whole-" + name + " whole.wav"}, scratch.path(), shell).status,
                  0);
        const AudioChannels whole = readSound(scratch.file("whole.wav")).channels;
        for (const char* output : {"out.wav", "out.aiff"}) {
            for (const std::string& command :
                 {"cat " + name + " | " + render + "- " + output, render + name + " " + output}) {
                const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
                EXPECT_EQ(run.status, 0) << command << ": " << run.errors;
                EXPECT_EQ(run.errors, "") << command;
                EXPECT_EQ(readSound(scratch.file(output)).channels, whole) << command;
                std::filesystem::remove(scratch.file(output));
            }
        }
    }
}

// Only each sample size's own placeholder leaves the length open: a count
// off it by a frame, or another size's placeholder, announces that many
// frames, and a file holding fewer warns that it is cut short, from a pipe
// and from the file alike.
TEST(RendererPipes, AnotherSizesPlaceholderStillAnnouncesALength) {
    ScratchFolder scratch;
    struct Case {
        Header header;
        std::uint64_t announced;
    };
    constexpr int k24Wav = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    const Case cases[] = {
        // sox's placeholder of the sizes that divide 0x7FFFF000 bytes.
        {{"24-stereo.wav", k24Wav, 2, 0x7FFFF000u}, 0x7FFFF000u / 6},
        // One frame short of 24-bit stereo's own.
        {{"24-stereo-less.wav", k24Wav, 2, 0x7FFFEFF6u}, 0x7FFFEFF6u / 6},
        // 24-bit stereo's, which is no placeholder at other sizes.
        {{"24-mono.wav", k24Wav, 1, 0x7FFFEFFCu}, 0x7FFFEFFCu / 3},
        {{"16-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0x7FFFEFFCu}, 0x7FFFEFFCu / 4},
        {{"24-stereo-less.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 0x152AAAA9u}, 0x152AAAA9u},
        {{"16-stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 0x152AAAAAu}, 0x152AAAAAu},
    };
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("--format float");
    for (const Case& c : cases) {
        writeAnnouncing(scratch, c.header);
        const std::string name = c.header.name;
        for (const auto& [command, shown] :
             {std::pair{"cat " + name + " | " + render + "- out.wav", std::string("-")},
              std::pair{render + name + " out.wav", name}}) {
            const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
            EXPECT_EQ(run.status, 0) << command << ": " << run.errors;
            EXPECT_EQ(run.errors, "zelvane-render: warning: " + shown + " announces " +
                                      std::to_string(c.announced) + " frames but holds " +
                                      std::to_string(kFrames) + "; the file is cut short\n")
                << command;
            EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), kFrames) << command;
        }
    }
}

// An input of one byte a sample, mono, renders into an AIFF of its own type
// whole, from a pipe and from the file, without a word, of an odd length
// too: the pad byte that ends the AIFF's odd number of samples is no frame.
TEST(RendererPipes, OneByteMonoRendersWholeIntoAnAiffOfAnyLength) {
    ScratchFolder scratch;
    const std::pair<const char*, int> inputs[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW},
        {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
    };
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("");
    for (const auto& [name, format] : inputs) {
        for (const std::size_t frames : {kFrames + 1, kFrames}) {
            writeSound(scratch.file(name), {noisePlusTones(frames, kRate, 1)}, kRate, format);
            for (const std::string& command :
                 {"cat " + std::string(name) + " | " + render + "- out.aiff", render + name + " out.aiff"}) {
                const std::string what = command + ", " + std::to_string(frames) + " frames";
                const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
                EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
                EXPECT_EQ(run.errors, "") << what;
                if (run.status != 0) continue;
                const Sound output = readSound(scratch.file("out.aiff"));
                EXPECT_EQ(output.channels.at(0).size(), frames) << what;
                EXPECT_EQ(output.format & SF_FORMAT_SUBMASK, format & SF_FORMAT_SUBMASK) << what;
                std::filesystem::remove(scratch.file("out.aiff"));
            }
        }
    }
}

// An input of a length left open renders into RF64, which becomes a plain
// WAV again as it ends small: its header counts the file as it is, of no
// frames too, and of a few, odd byte counts among them, in each type of
// output, and every frame reads back.
TEST(RendererPipes, AnOpenLengthRendersIntoAWavThatCountsItself) {
    ScratchFolder scratch;
    struct Output {
        int inputFormat;
        std::size_t channels;
        const char* options;
        std::size_t sampleBytes;
    };
    const Output outputs[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, "", 1},
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, "", 1},
        {SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, "", 1},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "", 2},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "--format 24", 3},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "--format 24", 3},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "--format float", 4},
    };
    const RendererLaunch shell = shellIn(scratch);
    for (const Output& output : outputs) {
        for (const std::size_t frames : {0u, 1u, 3u}) {
            const AudioChannels input(output.channels, noisePlusTones(frames, kRate, 1));
            writeSound(scratch.file("whole.wav"), input, kRate, output.inputFormat);
            writeBytes(scratch.file("open.wav"), wavOfOpenLength(scratch.file("whole.wav"), 0x7FFFF000u));
            const std::string command = "cat open.wav | " + renderCommand(output.options) + "- out.wav";
            const std::string what = command + ", " + std::to_string(output.channels) + " channels of " +
                                     std::to_string(frames) + " frames";
            const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
            EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
            EXPECT_EQ(run.errors, "") << what;
            if (run.status != 0) continue;
            EXPECT_EQ(wavHeaderFaults(bytesOf(scratch.file("out.wav")),
                                      frames * output.channels * output.sampleBytes),
                      "")
                << what;
            EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), frames) << what;
            std::filesystem::remove(scratch.file("out.wav"));
        }
    }
}

// Through a pipe, of a length libsndfile cannot tell, a WAV of samples RF64
// cannot hold renders into a plain WAV of them, as by name: the same bytes.
TEST(RendererPipes, SamplesRf64CannotHoldRenderAsByName) {
    ScratchFolder scratch;
    const RendererLaunch shell = shellIn(scratch);
    struct Input {
        const char* name;
        int subtype;
        std::size_t channels;
    };
    // libsndfile takes G.721 and NMS ADPCM in a WAV in mono only.
    const Input inputs[] = {
        {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 1}, {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 2},
        {"MS ADPCM", SF_FORMAT_MS_ADPCM, 1},   {"MS ADPCM", SF_FORMAT_MS_ADPCM, 2},
        {"G.721", SF_FORMAT_G721_32, 1},       {"NMS ADPCM", SF_FORMAT_NMS_ADPCM_32, 1},
    };
    for (const auto& [name, subtype, channels] : inputs) {
        const std::string what = std::string(name) + ", " + std::to_string(channels) + " channels";
        writeAsLibsndfileDoes(scratch.file("in.wav"),
                              AudioChannels(channels, noisePlusTones(kFrames, kRate, 1)),
                              SF_FORMAT_WAV | subtype);
        const std::string command =
            renderCommand("") + "in.wav by-name.wav && cat in.wav | " + renderCommand("") + "- piped.wav";
        const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
        EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << what;
        if (run.status != 0) continue;
        EXPECT_EQ(bytesOf(scratch.file("piped.wav")), bytesOf(scratch.file("by-name.wav"))) << what;
        EXPECT_EQ(readSound(scratch.file("piped.wav")).format, SF_FORMAT_WAV | subtype) << what;
        std::filesystem::remove(scratch.file("piped.wav"));
        std::filesystem::remove(scratch.file("by-name.wav"));
    }
}

// The byte a pipe's stream holds at `index` of its sound: one that counts
// up through a prime, so that no frame is taken for another.
unsigned char patternByte(std::uint64_t index) { return static_cast<unsigned char>(index % 251); }

// The sample at `index` of the pattern, as `sampleBytes` bytes of a signed
// integer in that order.
float patternSample(std::uint64_t index, std::size_t sampleBytes, bool bigEndian) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < sampleBytes; ++i) {
        code = code << 8 | patternByte(index * sampleBytes + (bigEndian ? i : sampleBytes - 1 - i));
    }
    const auto scaled = static_cast<std::int32_t>(code << (32 - 8 * sampleBytes));
    return static_cast<float>(std::ldexp(double(scaled), -31));
}

// Writes `header` and then `bytes` bytes of the pattern into a FIFO, from a
// thread of its own, as a program writing to a pipe does; stops where the
// reader has gone.
std::thread writeThroughFifo(const std::string& fifo, std::vector<char> header, std::uint64_t bytes) {
    return std::thread([fifo, header = std::move(header), bytes] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int descriptor = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) return;
        fcntl(descriptor, F_SETPIPE_SZ, 1 << 20);
        static const std::vector<unsigned char> pattern = [] {
            std::vector<unsigned char> repeated(251 * 4096);
            for (std::size_t i = 0; i < repeated.size(); ++i) repeated[i] = patternByte(i);
            return repeated;
        }();
        bool open = write(descriptor, header.data(), header.size()) == std::ssize(header);
        for (std::uint64_t sent = 0; open && sent < bytes;) {
            // A write cut short goes on where the pattern stopped.
            const std::size_t from = static_cast<std::size_t>(sent % 251);
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(pattern.size() - from, bytes - sent));
            const ssize_t done = write(descriptor, pattern.data() + from, count);
            open = done > 0;
            sent += static_cast<std::uint64_t>(std::max<ssize_t>(done, 0));
        }
        close(descriptor);
    });
}

// A WAV or AIFF written to a pipe holds a placeholder for the length it
// cannot know, which libsndfile takes for the length: read through a pipe,
// every frame sent past it is read as well, the samples on both sides of
// where it ends as the file gives them: 24-bit stereo's placeholder is no
// whole number of blocks, an AIFF's samples are big-endian.
TEST(RendererPipes, APlaceholderLengthIsReadPastToTheEndOfThePipe) {
    ScratchFolder scratch;
    struct Case {
        Header header;
        std::uint64_t placeholderFrames;
        std::size_t sampleBytes;
        bool bigEndian;
    };
    const Case cases[] = {
        {{"24-stereo.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 0x7FFFEFFCu}, 0x7FFFEFFCu / 6, 3, false},
        {{"16-stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 0x1FC00000u}, 0x1FC00000u, 2, true},
    };
    // Frames sent past the placeholder's count: not a whole block.
    constexpr std::uint64_t kPast = 100003;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        const std::string name = c.header.name;
        writeAnnouncing(scratch, c.header);
        std::vector<char> header = bytesOf(scratch.file(name));
        header.resize(header.size() - kFrames * frameBytesOf(c.header));
        const std::uint64_t sent = c.placeholderFrames + kPast;
        std::thread writer = writeThroughFifo(fifo, header, sent * frameBytesOf(c.header));
        std::uint64_t frames = 0;
        std::size_t wrong = 0;
        try {
            SoundFileReader reader(fifo);
            EXPECT_EQ(reader.announcedFrames(), std::nullopt) << name;
            std::vector<float> block[2] = {std::vector<float>(kSoundChunkFrames),
                                           std::vector<float>(kSoundChunkFrames)};
            float* pointers[] = {block[0].data(), block[1].data()};
            for (std::uint32_t got = 1; got > 0;) {
                got = reader.read(pointers, kSoundChunkFrames);
                // Every sample near where the placeholder ends, and the last.
                const bool checked = frames + 2 * kSoundChunkFrames > c.placeholderFrames &&
                                     frames < c.placeholderFrames + 2 * kSoundChunkFrames;
                for (std::uint32_t i = 0; i < got && (checked || got < kSoundChunkFrames); ++i) {
                    for (std::size_t channel = 0; channel < 2; ++channel) {
                        const float expected =
                            patternSample(2 * (frames + i) + channel, c.sampleBytes, c.bigEndian);
                        if (block[channel][i] != expected) ++wrong;
                    }
                }
                frames += got;
            }
        } catch (const std::exception& error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
        writer.join();
        EXPECT_EQ(frames, sent) << name;
        EXPECT_EQ(wrong, 0u) << name;
    }
}

// The run, or none where it is still running at the deadline, which then
// ends it.
std::optional<RendererRun> finishedWithin(pid_t child, const ScratchFolder& scratch,
                                          std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool running = ended.si_pid == 0;
    if (running) kill(child, SIGKILL);
    RendererRun run = finishRenderer(child, scratch.path());
    if (running) return std::nullopt;
    return run;
}

// libsndfile reads a header that a pipe cuts short for ever. Cut at every
// byte of the first 65, a WAV with a LIST chunk, an AIFF and an RF64 file
// given through a pipe end at once: refused with words where the cut falls
// inside the header, rendered with the warning of a cut input where it
// falls in the sound, and nothing left behind either way.
TEST(RendererPipes, AHeaderCutShortThroughAPipeIsRefused) {
    ScratchFolder scratch;
    const AudioChannels input = {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)};
    writeSound(scratch.file("plain.wav"), input, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<char> wav = bytesOf(scratch.file("plain.wav"));
    // A LIST chunk of the program's name before the data chunk, its size at
    // bytes 40 to 43.
    const char list[] = "LIST\x12\0\0\0INFOISFT\x06\0\0\0zelva\0";
    const std::size_t dataAt = sizeOfChunk(wav, "data") - 4;
    wav.insert(wav.begin() + std::ptrdiff_t(dataAt), std::begin(list), std::end(list) - 1);
    putLittleEndian(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
    writeSound(scratch.file("whole.aiff"), input, kRate, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    writeAsLibsndfileDoes(scratch.file("whole.rf64"), input, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    struct Input {
        const char* name;
        std::vector<char> bytes;
        const char* soundId;     // the chunk whose header the sound follows
        std::size_t soundOffset; // from that chunk's start
        bool bigEndian;
    };
    const Input inputs[] = {
        {"wav", wav, "data", 8, false},
        {"aiff", bytesOf(scratch.file("whole.aiff")), "SSND", 16, true},
        {"rf64", bytesOf(scratch.file("whole.rf64")), "data", 8, false},
    };
    ASSERT_EQ(numberAt(inputs[0].bytes, 36, false), 0x5453494Cu) << "LIST";
    constexpr std::size_t kLastCut = 64;
    for (const Input& file : inputs) {
        const std::optional<std::size_t> soundChunk = chunkAt(file.bytes, file.soundId, file.bigEndian);
        ASSERT_TRUE(soundChunk) << file.name;
        const std::size_t soundAt = *soundChunk + file.soundOffset;
        for (std::size_t cut = 0; cut <= kLastCut; ++cut) {
            const std::string what = std::string(file.name) + " cut at " + std::to_string(cut);
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            ASSERT_EQ(write(ends[1], file.bytes.data(), cut), ssize_t(cut)) << what;
            close(ends[1]);
            RendererLaunch launch;
            launch.folder = scratch.path();
            launch.standardInput = ends[0];
            const pid_t child =
                startRenderer({"-q", "-e", "decay-scale", "-", "out.wav"}, scratch.path(), launch);
            close(ends[0]);
            const std::optional<RendererRun> run = finishedWithin(child, scratch, std::chrono::seconds(10));
            ASSERT_TRUE(run) << what << ": still running";
            if (cut >= soundAt) {
                EXPECT_EQ(run->status, 0) << what << ": " << run->errors;
                EXPECT_NE(run->errors.find("the file is cut short"), std::string::npos)
                    << what << ": " << run->errors;
                std::filesystem::remove(scratch.file("out.wav"));
                continue;
            }
            EXPECT_EQ(run->status, 3) << what << ": " << run->errors;
            const std::string expected = cut == 0 ? "nothing came; the input is empty\n"
                                                  : "it ends after " + std::to_string(cut) +
                                                        " bytes, inside its header; the input is cut short\n";
            EXPECT_TRUE(run->errors.starts_with("zelvane-render: cannot read -: " + expected))
                << what << ": " << run->errors;
            EXPECT_EQ(scratch.names(), (std::vector<std::string>{"plain.wav", "whole.aiff", "whole.rf64"}))
                << what;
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

// Started with standard input, output or error closed, the program writes
// OUTPUT and the preset byte for byte as otherwise, replacing an earlier
// preset, with the same exit status: no file of its own takes the closed
// descriptor, so its warning of the input cut short lands in neither. (16-bit
// samples, as a float WAV's header holds the time it was written.)
TEST(RendererPipes, NoFileTakesAClosedStandardDescriptor) {
    ScratchFolder scratch;
    writeSound(scratch.file("whole.wav"), {noisePlusTones(kFrames, kRate, 1)}, kRate, kFloatWav);
    // Half its float samples gone, the header still announcing them all.
    std::vector<char> cut = bytesOf(scratch.file("whole.wav"));
    cut.resize(cut.size() - kFrames * sizeof(float) / 2);
    writeBytes(scratch.file("cut.wav"), cut);
    const RendererLaunch shell = shellIn(scratch);
    const std::string render = renderCommand("--format 16 --save-state p.cbor") + "cut.wav out.wav";
    const RendererRun open = runRenderer({"-c", render}, scratch.path(), shell);
    ASSERT_EQ(open.status, 0) << open.errors;
    ASSERT_NE(open.errors.find("the file is cut short"), std::string::npos) << open.errors;
    const std::vector<char> output = bytesOf(scratch.file("out.wav"));
    const std::vector<char> preset = bytesOf(scratch.file("p.cbor"));
    for (const char* closing : {"<&-", ">&-", "2>&-"}) {
        std::filesystem::remove(scratch.file("out.wav"));
        const RendererRun closed = runRenderer({"-c", render + " " + closing}, scratch.path(), shell);
        EXPECT_EQ(closed.status, open.status) << closing << ": " << closed.errors;
        const std::vector<char> presetNow = bytesOf(scratch.file("p.cbor"));
        EXPECT_EQ(std::string(presetNow.begin(), presetNow.end()).find("warning"), std::string::npos)
            << closing;
        EXPECT_EQ(presetNow, preset) << closing;
        EXPECT_EQ(bytesOf(scratch.file("out.wav")), output) << closing;
    }
}

// A listing whose text is lost is no success: into a full disk, a closed
// standard output or a pipe whose reader has gone, each of the four says so
// in one line and exits 4, as for an output it cannot write.
TEST(RendererPipes, ALostListingFails) {
    ScratchFolder scratch;
    const RendererLaunch shell = shellIn(scratch);
    struct Loss {
        const char* redirection;
        int error;
    };
    // Descriptor 4 is a pipe's writing end whose only reader, 3, is closed.
    const Loss losses[] = {{">/dev/full", ENOSPC}, {">&-", EBADF}, {">&4", EPIPE}};
    for (const char* listing : {"--list", "-e octaver --list-params", "--help", "--version"}) {
        for (const Loss& loss : losses) {
            const std::string command = "mkfifo lost && exec 3<>lost 4>lost 3<&- && rm lost && " +
                                        std::string(ZELVANE_RENDER_PATH) + " " + listing + " " +
                                        loss.redirection + "; echo $?";
            const RendererRun run = runRenderer({"-c", command}, scratch.path(), shell);
            EXPECT_EQ(run.output, "4\n") << command << ": " << run.errors;
            EXPECT_EQ(run.errors, "zelvane-render: cannot write to standard output: " +
                                      std::string(std::strerror(loss.error)) + "\n")
                << command;
        }
    }
}

} // namespace
} // namespace zelvane::test
