#include "render/program/sound_files/sound_file.h"
#include "render/program/temporary_file.h"
#include "render/program/whole_file.h"
#include "render/render_error.h"
#include "tests/render/render_runner.h"
#include "tests/render/system_call_log.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

std::vector<int> integersOf(const std::string& path, std::size_t count) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int> values(count);
    const sf_count_t got = file ? sf_read_int(file, values.data(), static_cast<sf_count_t>(count)) : 0;
    if (file) sf_close(file);
    values.resize(static_cast<std::size_t>(got));
    return values;
}

// Each value between two steps comes out as the nearer one, below zero as
// above, in every container: the error averages to nothing instead of half
// a step down. Full scale and beyond clip to the ends.
TEST(SoundFiles, IntegerSamplesRoundToTheNearestStep) {
    ScratchFolder scratch;
    constexpr double kFractions[] = {0.0, 0.2, 0.45, 0.55, 0.8};
    for (const int bits : {16, 24}) {
        const double fullScale = std::ldexp(1.0, bits - 1);
        std::vector<float> ramp;
        std::vector<long> nearest;
        for (int step = -300; step < 300; ++step) {
            for (const double fraction : kFractions) {
                const auto value = static_cast<float>((step + fraction) / fullScale);
                ramp.push_back(value);
                nearest.push_back(std::lround(double(value) * fullScale));
            }
        }
        ramp.insert(ramp.end(), {1.0f, -1.0f, 1.5f, -1.5f});
        nearest.insert(nearest.end(),
                       {long(fullScale) - 1, -long(fullScale), long(fullScale) - 1, -long(fullScale)});
        const int subtype = bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
        for (const auto& [container, name] :
             {std::pair{SF_FORMAT_WAV, "ramp.wav"}, std::pair{SF_FORMAT_FLAC, "ramp.flac"},
              std::pair{SF_FORMAT_AIFF, "ramp.aiff"}}) {
            writeSound(scratch.file(name), {ramp}, kRate, container | subtype);
            const std::vector<int> written = integersOf(scratch.file(name), ramp.size());
            ASSERT_EQ(written.size(), ramp.size()) << name;
            double error = 0.0;
            std::size_t wrong = 0;
            std::size_t firstWrong = 0;
            for (std::size_t i = 0; i < ramp.size(); ++i) {
                const long code = written[i] >> (32 - bits);
                if (code != nearest[i] && wrong++ == 0) firstWrong = i;
                if (std::abs(ramp[i]) < 1.0f) error += double(code) - double(ramp[i]) * fullScale;
            }
            EXPECT_EQ(wrong, 0u) << name << " " << bits << " bits: " << double(ramp[firstWrong]) * fullScale
                                 << " became " << (written[firstWrong] >> (32 - bits));
            EXPECT_NEAR(error / double(ramp.size()), 0.0, 0.01) << name << " " << bits << " bits";
        }
    }
}

// A float output holds every sample as given, beyond full scale too.
TEST(SoundFiles, FloatSamplesAreKeptExactly) {
    ScratchFolder scratch;
    std::vector<float> samples = randomSamples(10000, 3);
    for (float& sample : samples) sample *= 3.0f;
    writeSound(scratch.file("float.wav"), {samples}, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(readSound(scratch.file("float.wav")).channels.at(0), samples);
}

// The writer's descriptor belongs to the temporary file, which closes it
// once, also when libsndfile cannot open the file for writing.
TEST(SoundFiles, AFormatThatCannotBeOpenedClosesTheFileOnce) {
    ScratchFolder scratch;
    const SystemCallLog log;
    {
        TemporaryFile file(scratch.file("out.wav"));
        EXPECT_THROW(SoundFileWriter(file, SF_FORMAT_WAV | SF_FORMAT_MPEG_LAYER_III, 1, kRate), RenderError);
    }
    std::vector<int> closed;
    for (const SystemCall& call : log.calls()) {
        if (call.name == "close") closed.push_back(call.descriptor);
    }
    std::vector<int> twice;
    for (const int descriptor : closed) {
        if (std::count(closed.begin(), closed.end(), descriptor) > 1) twice.push_back(descriptor);
    }
    EXPECT_FALSE(closed.empty());
    EXPECT_TRUE(twice.empty()) << "descriptor " << twice.front() << " closed twice";
    EXPECT_TRUE(scratch.names().empty());
}

// A finished file is on disk before its name moves, and the folder after,
// for a sound file and a preset alike.
TEST(SoundFiles, AFinishedFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    ScratchFolder scratch;
    const std::string folder = fs::canonical(scratch.path()).string();
    for (const std::string name : {"out.flac", "preset.cbor"}) {
        const SystemCallLog log;
        if (name == "out.flac") {
            writeSound(scratch.file(name), {randomSamples(5000, 1)}, kRate,
                       SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        } else {
            TemporaryFile file(scratch.file(name));
            writeWholeFile(file, {0xA0});
        }
        std::vector<std::string> steps;
        std::string temporary;
        for (const SystemCall& call : log.calls()) {
            if (call.name == "rename" && call.destination == scratch.file(name)) {
                steps.push_back("rename");
                temporary = call.path;
            }
            if (call.name == "fsync")
                steps.push_back(call.path == folder ? "fsync folder" : "fsync " + call.path);
        }
        ASSERT_FALSE(temporary.empty()) << name;
        const std::vector<std::string> expected = {"fsync " + fs::weakly_canonical(temporary).string(),
                                                   "rename", "fsync folder"};
        EXPECT_EQ(steps, expected) << name;
    }
}

// The temporary file is created afresh, never through what is already at
// a name: a link planted where the process's id would put it stays a link
// to a file left untouched. A name as long as the folder allows renders.
TEST(SoundFiles, TheTemporaryFileIsNewAndFitsBesideAnyName) {
    ScratchFolder scratch;
    std::ofstream(scratch.file("victim.txt")) << "kept\n";
    fs::create_symlink(scratch.file("victim.txt"),
                       scratch.file("out.wav.partial-" + std::to_string(getpid())));
    writeSound(scratch.file("out.wav"), {randomSamples(500, 2)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_FALSE(fs::is_symlink(scratch.file("out.wav")));
    EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), 500u);
    std::ifstream victim(scratch.file("victim.txt"));
    std::string line;
    std::getline(victim, line);
    EXPECT_EQ(line, "kept");

    const std::string longest = std::string(NAME_MAX - 4, 'n') + ".wav";
    writeSound(scratch.file(longest), {randomSamples(500, 2)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(readSound(scratch.file(longest)).channels.at(0).size(), 500u);
    EXPECT_EQ(scratch.names().size(), 4u);
}

// Every sample type each container holds reads back whole, with frames and
// without: the read-back check seeks only where the encoding can (GSM 6.10
// cannot), takes the silence an ADPCM file fills its last block with, and
// an output of no frames is a valid empty file, FLAC too.
TEST(SoundFiles, EverySampleTypeReadsBackWholeWithAndWithoutFrames) {
    ScratchFolder scratch;
    constexpr int kSubtypes[] = {
        SF_FORMAT_PCM_S8,   SF_FORMAT_PCM_U8,  SF_FORMAT_PCM_16,  SF_FORMAT_PCM_24,       SF_FORMAT_PCM_32,
        SF_FORMAT_FLOAT,    SF_FORMAT_DOUBLE,  SF_FORMAT_ULAW,    SF_FORMAT_ALAW,         SF_FORMAT_IMA_ADPCM,
        SF_FORMAT_MS_ADPCM, SF_FORMAT_GSM610,  SF_FORMAT_G721_32, SF_FORMAT_G723_24,      SF_FORMAT_G723_40,
        SF_FORMAT_DWVW_12,  SF_FORMAT_DWVW_16, SF_FORMAT_DWVW_24, SF_FORMAT_NMS_ADPCM_16,
    };
    const std::vector<float> samples = randomSamples(5000, 4);
    int tried = 0;
    for (const char* name : {"out.wav", "out.aiff", "out.flac"}) {
        for (const int subtype : kSubtypes) {
            int format = 0;
            try {
                format = outputFormat(scratch.file(name), subtype, SampleFormat::AsInput);
            } catch (const RenderError&) {
                continue; // a type this container does not hold
            }
            for (const std::size_t frames : {std::size_t(0), samples.size()}) {
                ++tried;
                const std::vector<float> written(samples.begin(), samples.begin() + std::ptrdiff_t(frames));
                const std::string what = std::string(name) + " type " + std::to_string(subtype) + ", " +
                                         std::to_string(frames) + " frames";
                try {
                    writeSound(scratch.file(name), {written}, kRate, format);
                } catch (const RenderError& error) {
                    ADD_FAILURE() << what << ": " << error.what();
                    continue;
                }
                const std::size_t read = readSound(scratch.file(name)).channels.at(0).size();
                EXPECT_GE(read, frames) << what;
                EXPECT_LT(read, frames + 8192) << what;
            }
        }
    }
    EXPECT_GE(tried, 20);
}

// Mono samples of one or three bytes end on a pad byte after an odd number
// of frames, which the header counts as no frame and in no size but its
// FORM's or RIFF's: every reader finds the frames written, the same samples
// as in a stereo file, whose frames take an even number of bytes. In each
// container and each type of an odd size, odd lengths and even.
TEST(SoundFiles, APadByteAfterSamplesOfAnOddLengthIsNoFrame) {
    ScratchFolder scratch;
    struct Output {
        const char* name;
        int format;
        std::size_t sampleBytes;
    };
    const Output outputs[] = {
        {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1},
        {"u8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_U8, 1},
        {"ulaw.aiff", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1},
        {"alaw.aiff", SF_FORMAT_AIFF | SF_FORMAT_ALAW, 1},
        {"24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 3},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1},
        {"24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3},
        {"u8-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_U8, 1},
        {"24-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 3},
    };
    const std::vector<float> samples = randomSamples(1002, 6);
    for (const auto& [name, format, sampleBytes] : outputs) {
        const bool aiff = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        for (const std::size_t frames : {1u, 2u, 3u, 1001u, 1002u}) {
            const std::string what = std::string(name) + ", " + std::to_string(frames) + " frames";
            const std::vector<float> mono(samples.begin(), samples.begin() + std::ptrdiff_t(frames));
            const std::string path = scratch.file(name);
            try {
                writeSound(path, {mono}, kRate, format);
                writeSound(scratch.file(std::string("stereo-") + name), {mono, mono}, kRate, format);
            } catch (const RenderError& error) {
                ADD_FAILURE() << what << ": " << error.what();
                continue;
            }
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr) << what;
            sf_close(file);
            EXPECT_EQ(info.frames, sf_count_t(frames)) << what;
            EXPECT_EQ(readSound(path).channels.at(0),
                      readSound(scratch.file(std::string("stereo-") + name)).channels.at(0))
                << what;
            const std::vector<char> bytes = bytesOf(path);
            EXPECT_EQ(bytes.size() % 2, 0u) << what;
            EXPECT_EQ(numberAt(bytes, 4, aiff), bytes.size() - 8) << what;
            const std::optional<std::size_t> data = chunkAt(bytes, aiff ? "SSND" : "data", aiff);
            ASSERT_TRUE(data) << what;
            // An SSND chunk's offset and block size come before its samples.
            EXPECT_EQ(numberAt(bytes, *data + 4, aiff), frames * sampleBytes + (aiff ? 8 : 0)) << what;
            if (!aiff) continue;
            const std::optional<std::size_t> comm = chunkAt(bytes, "COMM", aiff);
            ASSERT_TRUE(comm) << what;
            // COMM: its channels (2 bytes), then its frames.
            EXPECT_EQ(numberAt(bytes, *comm + 8 + 2, aiff), frames) << what;
        }
    }
}

// A WAV of a length not known is written as RF64 and becomes a plain WAV
// again when it ends small; its header then counts the file as it is, of
// no frames too, in every sample type, mono and stereo, odd byte counts
// among them, and reads back whole.
TEST(SoundFiles, AnRf64TurnedBackIntoAWavCountsItself) {
    ScratchFolder scratch;
    struct SampleType {
        const char* name;
        int subtype;
        std::size_t bytes;
    };
    const SampleType types[] = {
        {"8-bit", SF_FORMAT_PCM_U8, 1},  {"u-law", SF_FORMAT_ULAW, 1},    {"A-law", SF_FORMAT_ALAW, 1},
        {"16-bit", SF_FORMAT_PCM_16, 2}, {"24-bit", SF_FORMAT_PCM_24, 3}, {"32-bit", SF_FORMAT_PCM_32, 4},
        {"float", SF_FORMAT_FLOAT, 4},   {"double", SF_FORMAT_DOUBLE, 8},
    };
    const std::vector<float> samples = randomSamples(3, 7);
    const std::string path = scratch.file("out.wav");
    for (const auto& [name, subtype, sampleBytes] : types) {
        for (const std::size_t channels : {1u, 2u}) {
            for (const std::size_t frames : {0u, 1u, 2u, 3u}) {
                const std::string what = std::string(name) + ", " + std::to_string(channels) + " channels, " +
                                         std::to_string(frames) + " frames";
                const std::vector<float> channel(samples.begin(), samples.begin() + std::ptrdiff_t(frames));
                try {
                    writeSound(path, AudioChannels(channels, channel), kRate, SF_FORMAT_RF64 | subtype);
                } catch (const RenderError& error) {
                    ADD_FAILURE() << what << ": " << error.what();
                    continue;
                }
                EXPECT_EQ(wavHeaderFaults(bytesOf(path), frames * channels * sampleBytes), "") << what;
                const Sound read = readSound(path);
                EXPECT_EQ(read.format & SF_FORMAT_SUBMASK, subtype) << what;
                EXPECT_EQ(read.channels.size(), channels) << what;
                EXPECT_EQ(read.channels.at(0).size(), frames) << what;
            }
        }
    }
}

// A write that fails on a full disk says so, not what libsndfile makes of
// it ("problem with initialization of the flac decoder" as a FLAC file
// starts), and never with libsndfile's "Error : ".
TEST(SoundFiles, AFullDiskIsNamedAsTheCause) {
    ScratchFolder scratch;
    for (const auto& [name, format] : {std::pair{"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                       std::pair{"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                       std::pair{"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}}) {
        TemporaryFile file(scratch.file(name));
        // Writes through the temporary file's descriptor meet a full disk.
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        ASSERT_EQ(dup3(full, file.descriptor(), O_CLOEXEC), file.descriptor());
        close(full);
        std::string message;
        try {
            SoundFileWriter writer(file, format, 2, kRate);
            const std::vector<float> channel = randomSamples(kSoundChunkFrames * 2, 5);
            const float* channels[] = {channel.data(), channel.data()};
            writer.write(channels, static_cast<std::uint32_t>(channel.size()));
            writer.finish();
        } catch (const RenderError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << name << ": " << message;
        EXPECT_EQ(message.find("Error :"), std::string::npos) << name << ": " << message;
    }
}

// An AIFF file's chunk sizes are signed 32-bit numbers: past 2 GiB it is
// refused, where a WAV becomes RF64 only past 4 GiB.
TEST(SoundFiles, AnAiffIsRefusedPastTwoGibibytesAndAWavBecomesRf64PastFour) {
    constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;
    constexpr int k16 = SF_FORMAT_PCM_16;
    struct Case {
        const char* path;
        int format;
        std::optional<std::uint64_t> bytes; // of stereo 16-bit samples; none: not known
        int expected;                       // 0: refused
    };
    const Case cases[] = {
        {"out.aiff", SF_FORMAT_AIFF | k16, kGibibyte, SF_FORMAT_AIFF | k16},
        {"out.aiff", SF_FORMAT_AIFF | k16, 2 * kGibibyte + 4, 0},
        {"out.aiff", SF_FORMAT_AIFF | k16, 3 * kGibibyte, 0},
        {"out.wav", SF_FORMAT_WAV | k16, 3 * kGibibyte, SF_FORMAT_WAV | k16},
        {"out.wav", SF_FORMAT_WAV | k16, 4 * kGibibyte, SF_FORMAT_RF64 | k16},
        {"out.flac", SF_FORMAT_FLAC | k16, 8 * kGibibyte, SF_FORMAT_FLAC | k16},
        // A length not known, as a header written to a pipe leaves it.
        {"out.aiff", SF_FORMAT_AIFF | k16, std::nullopt, SF_FORMAT_AIFF | k16},
        {"out.wav", SF_FORMAT_WAV | k16, std::nullopt, SF_FORMAT_RF64 | k16},
        // Samples RF64 cannot hold stay in a plain WAV, the writer guarding it.
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, std::nullopt, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8 * kGibibyte, SF_FORMAT_WAV | SF_FORMAT_GSM610},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint64_t> frames =
            c.bytes ? std::optional<std::uint64_t>(*c.bytes / 4) : std::nullopt;
        const std::uint64_t bytes = c.bytes.value_or(0);
        if (c.expected == 0) {
            try {
                formatHolding(c.path, c.format, 2, frames);
                ADD_FAILURE() << c.path << " of " << bytes << " bytes is not refused";
            } catch (const RenderError& error) {
                EXPECT_NE(std::string(error.what()).find("cannot count past 2 GiB"), std::string::npos)
                    << error.what();
            }
        } else {
            EXPECT_EQ(formatHolding(c.path, c.format, 2, frames), c.expected) << c.path << " of " << bytes;
        }
    }
}

// An output that grows past what its header can count stops the render,
// saying why: an AIFF, also tried for an input of an open length, is too
// long for its container; a plain WAV, written only for an input that
// announced less, got more than announced, unless its samples are of a type
// RF64 cannot hold, whose input is too long. A sparse file stands in for the
// gibibytes written.
TEST(SoundFiles, AnOutputGrownPastItsHeaderSaysWhy) {
    ScratchFolder scratch;
    constexpr off_t kGibibyte = off_t{1} << 30;
    struct Case {
        const char* name;
        int format;
        off_t size;
        std::string says;
    };
    const Case cases[] = {
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2 * kGibibyte,
         "the input is too long for an AIFF file, whose header cannot count past 2 GiB; name the output .wav "
         "or .flac"},
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4 * kGibibyte,
         "the input holds more than it announced, past the 4 GiB this file's header can count: name the "
         "output .flac"},
        {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 4 * kGibibyte,
         "the input is too long for a WAV file of IMA ADPCM samples, whose header cannot count past 4 GiB, "
         "and RF64 cannot hold them: choose --format float, 24 or 16"},
    };
    for (const Case& c : cases) {
        std::string message;
        {
            TemporaryFile file(scratch.file(c.name));
            constexpr std::size_t kChunk = 64;
            SoundFileWriter writer(file, c.format, 1, kRate, kChunk);
            ASSERT_EQ(ftruncate(file.descriptor(), c.size), 0) << c.name;
            const std::vector<float> channel(kChunk, 0.25f);
            const float* channels[] = {channel.data()};
            try {
                writer.write(channels, kChunk);
            } catch (const RenderError& error) {
                message = error.what();
            }
        }
        EXPECT_EQ(message, "cannot write " + scratch.file(c.name) + ": " + c.says) << c.name;
        EXPECT_EQ(scratch.names(), std::vector<std::string>{}) << c.name;
    }
}

// libsndfile writes an AIFF header's rate wrongly from 2^30 Hz up: such an
// output is refused for its rate, before a sample is written, where a WAV
// takes the rate and the rate below it still makes an AIFF.
TEST(SoundFiles, AnAiffIsRefusedAtARateItsHeaderIsWrittenWrongAt) {
    ScratchFolder scratch;
    constexpr int kLargest = (1 << 30) - 1;
    struct Case {
        const char* name;
        int format;
        int rate;
        bool refused;
    };
    const Case cases[] = {
        {"low.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kLargest, false},
        {"high.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kLargest + 1, true},
        {"highest.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, INT_MAX, true},
        {"high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kLargest + 1, false},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            writeSound(scratch.file(c.name), {std::vector<float>(100, 0.25f)}, c.rate, c.format);
        } catch (const RenderError& error) {
            message = error.what();
        }
        if (c.refused) {
            EXPECT_EQ(message, "cannot write " + scratch.file(c.name) +
                                   ": an AIFF file is written at sample rates up to 1073741823 Hz, not " +
                                   std::to_string(c.rate) + " Hz: name the output .wav")
                << c.name;
            EXPECT_FALSE(std::filesystem::exists(scratch.file(c.name))) << c.name;
        } else {
            EXPECT_EQ(message, "") << c.name;
            EXPECT_EQ(readSound(scratch.file(c.name)).sampleRate, c.rate) << c.name;
        }
    }
}

} // namespace
} // namespace zelvane::test
