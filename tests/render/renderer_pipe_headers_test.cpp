#include "tests/render/render_runner.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 9600;

AudioChannels inputOf(std::size_t channels) {
    AudioChannels input;
    for (std::size_t c = 0; c < channels; ++c)
        input.push_back(noisePlusTones(kFrames, kRate, std::uint32_t(c + 1)));
    return input;
}

RendererLaunch shellIn(const ScratchFolder& scratch) {
    RendererLaunch launch;
    launch.program = "/bin/sh";
    launch.folder = scratch.path();
    return launch;
}

std::string renderCommand() { return std::string(ZELVANE_RENDER_PATH) + " -q -e decay-scale "; }

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
}

void putNumber32(std::vector<char>& bytes, std::size_t at, std::uint32_t value, bool bigEndian) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + (bigEndian ? 3 - i : i)) = static_cast<char>(value >> (8 * i));
}

// Where the four letters `id` first stand.
std::size_t placeOf(const std::vector<char>& bytes, const std::string& id) {
    const auto found = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    EXPECT_NE(found, bytes.end()) << id;
    return static_cast<std::size_t>(found - bytes.begin());
}

// `in.x` rendered by name and through a pipe: the two outputs and what
// each said.
struct BothWays {
    RendererRun byName;
    RendererRun piped;
    std::vector<char> byNameOutput;
    std::vector<char> pipedOutput;
};

BothWays renderedBothWays(const ScratchFolder& scratch, const std::string& input, const std::string& output) {
    BothWays both;
    const RendererLaunch shell = shellIn(scratch);
    both.byName = runRenderer({"-c", renderCommand() + input + " by-name" + output}, scratch.path(), shell);
    both.piped = runRenderer({"-c", "cat " + input + " | " + renderCommand() + "- piped" + output},
                             scratch.path(), shell);
    both.byNameOutput = bytesOf(scratch.file("by-name" + output));
    both.pipedOutput = bytesOf(scratch.file("piped" + output));
    std::filesystem::remove(scratch.file("by-name" + output));
    std::filesystem::remove(scratch.file("piped" + output));
    return both;
}

// A file cut inside its sound gives through a pipe what the same bytes give
// by name, with the same warning of a cut: also samples coded in blocks,
// whose frames libsndfile counts from a pipe's header and makes up from
// what it last read, and W64, whose header the renderer reads by hand.
TEST(RendererPipeHeaders, ACutStreamGivesWhatItsBytesHoldAsByName) {
    ScratchFolder scratch;
    struct Case {
        const char* name;
        int format;
        std::size_t channels;
    };
    const Case cases[] = {
        {"IMA ADPCM mono", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},
        {"IMA ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
        {"MS ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2},
        {"G.721 mono", SF_FORMAT_WAV | SF_FORMAT_G721_32, 1},
        {"NMS ADPCM mono", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32, 1},
        {"W64 16-bit stereo", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},
    };
    for (const Case& c : cases) {
        writeAsLibsndfileDoes(scratch.file("whole"), inputOf(c.channels), c.format);
        // What the whole file announces: libsndfile fills ADPCM up to whole
        // blocks of its own size.
        SF_INFO whole{};
        sf_close(sf_open(scratch.file("whole").c_str(), SFM_READ, &whole));
        std::vector<char> bytes = bytesOf(scratch.file("whole"));
        // Two fifths of the way in: inside a block of every encoding here.
        bytes.resize(bytes.size() * 2 / 5 + 7);
        writeBytes(scratch.file("in.wav"), bytes);
        const BothWays both = renderedBothWays(scratch, "in.wav", ".wav");
        ASSERT_EQ(both.byName.status, 0) << c.name << ": " << both.byName.errors;
        ASSERT_EQ(both.piped.status, 0) << c.name << ": " << both.piped.errors;
        EXPECT_EQ(both.pipedOutput, both.byNameOutput) << c.name;
        const std::string announced = " announces " + std::to_string(whole.frames) + " frames but holds ";
        EXPECT_TRUE(both.byName.errors.starts_with("zelvane-render: warning: in.wav" + announced))
            << c.name << ": " << both.byName.errors;
        EXPECT_TRUE(both.piped.errors.starts_with("zelvane-render: warning: -" + announced))
            << c.name << ": " << both.piped.errors;
        // Both hold the same frames.
        const std::string held = both.byName.errors.substr(both.byName.errors.find("holds"));
        EXPECT_EQ(both.piped.errors.substr(both.piped.errors.find("holds")), held) << c.name;
    }
}

// A block of coded samples that the bytes end inside gives only the frames
// those bytes hold, by name and through a pipe, where libsndfile decodes
// the rest of the block from silence: 180 bytes into the third block of
// libsndfile's (2048 bytes at 48 kHz), or into a G.721 stream's bits.
TEST(RendererPipeHeaders, ACutBlockGivesOnlyTheFramesItsBytesHold) {
    ScratchFolder scratch;
    struct Case {
        const char* name;
        int format;
        std::size_t channels;
        std::uint64_t held;
    };
    constexpr std::size_t kCutBytes = 2 * 2048 + 180;
    const Case cases[] = {
        // 4089 frames a block; a block's header gives one, 4 bytes 8 more.
        {"IMA ADPCM mono", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 2 * 4089 + 1 + (180 - 4) / 4 * 8},
        // 2041 frames a block; 8 bytes of the two channels give 8 frames.
        {"IMA ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 2 * 2041 + 1 + (180 - 8) / 8 * 8},
        // Two frames in every byte.
        {"G.721 mono", SF_FORMAT_WAV | SF_FORMAT_G721_32, 1, 2 * kCutBytes},
    };
    for (const Case& c : cases) {
        writeAsLibsndfileDoes(scratch.file("whole"), inputOf(c.channels), c.format);
        std::vector<char> bytes = bytesOf(scratch.file("whole"));
        bytes.resize(placeOf(bytes, "data") + 8 + kCutBytes);
        writeBytes(scratch.file("in.wav"), bytes);
        const BothWays both = renderedBothWays(scratch, "in.wav", ".wav");
        const std::string held = " frames but holds " + std::to_string(c.held) + "; the file is cut short\n";
        EXPECT_TRUE(both.byName.errors.ends_with(held)) << c.name << ": " << both.byName.errors;
        EXPECT_TRUE(both.piped.errors.ends_with(held)) << c.name << ": " << both.piped.errors;
        EXPECT_EQ(both.pipedOutput, both.byNameOutput) << c.name;
    }
}

// By name, a data chunk that counts less than the file holds still gives
// the whole block libsndfile reads of it: only bytes that are not there
// take frames away.
TEST(RendererPipeHeaders, ACodedBlockPastTheCountedBytesIsStillRead) {
    ScratchFolder scratch;
    writeAsLibsndfileDoes(scratch.file("whole"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
    const std::vector<char> whole = bytesOf(scratch.file("whole"));
    const std::size_t dataSizeAt = placeOf(whole, "data") + 4;
    std::vector<std::vector<char>> outputs;
    // One byte counted, then one block of libsndfile's (2048 bytes at 48 kHz).
    for (const std::uint32_t counted : {1u, 2048u}) {
        std::vector<char> bytes = whole;
        putNumber32(bytes, dataSizeAt, counted, false);
        writeBytes(scratch.file("in.wav"), bytes);
        const RendererRun run =
            runRenderer({"-c", renderCommand() + "in.wav out.wav"}, scratch.path(), shellIn(scratch));
        ASSERT_EQ(run.status, 0) << counted << ": " << run.errors;
        outputs.push_back(bytesOf(scratch.file("out.wav")));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// A 16-bit mono AIFF whose SSND chunk holds `offset` bytes before its
// samples, which libsndfile skips only where it can seek; `ssndSize`, where
// given, in place of the chunk's own size.
std::vector<char> aiffWithOffset(const ScratchFolder& scratch, std::uint32_t offset,
                                 std::optional<std::uint32_t> ssndSize = std::nullopt) {
    writeAsLibsndfileDoes(scratch.file("plain.aiff"), inputOf(1), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    std::vector<char> bytes = bytesOf(scratch.file("plain.aiff"));
    const std::size_t ssnd = placeOf(bytes, "SSND");
    // Bytes that read as loud sound where they are taken for samples.
    bytes.insert(bytes.begin() + std::ptrdiff_t(ssnd + 16), offset, char(0x7F));
    putNumber32(bytes, ssnd + 8, offset, true);
    putNumber32(bytes, ssnd + 4, ssndSize.value_or(numberAt(bytes, ssnd + 4, true) + offset), true);
    putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), true);
    return bytes;
}

// An AIFF as a writer that cannot seek leaves it: the FORM size and COMM's
// frames at 0, the SSND chunk's size at `ssndSize`.
std::vector<char> lengthsLeftOpen(std::vector<char> bytes, std::uint32_t ssndSize) {
    putNumber32(bytes, 4, 0, true);
    putNumber32(bytes, placeOf(bytes, "COMM") + 8 + 2, 0, true);
    putNumber32(bytes, placeOf(bytes, "SSND") + 4, ssndSize, true);
    return bytes;
}

// Headers a pipe used to read otherwise than by name: an AIFF's SSND offset
// (an odd one too) is left out of the sound, an SSND size of all ones with
// a real count in COMM is that count, not one past an AIFF's limit, and
// sizes left at 0 or too small for the SSND's fields leave the length open.
TEST(RendererPipeHeaders, AnAiffHeaderGivesTheSamplesItGivesByName) {
    ScratchFolder scratch;
    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    const Case cases[] = {
        {"offset 4", aiffWithOffset(scratch, 4)},
        {"offset 1001", aiffWithOffset(scratch, 1001)},
        {"SSND size of all ones", aiffWithOffset(scratch, 0, 0xFFFFFFFFu)},
        {"every size left at 0, as ffmpeg writes to a pipe", lengthsLeftOpen(aiffWithOffset(scratch, 0), 0)},
        {"an SSND size too small for its own fields", lengthsLeftOpen(aiffWithOffset(scratch, 0), 4)},
    };
    for (const Case& c : cases) {
        writeBytes(scratch.file("in.aiff"), c.bytes);
        const BothWays both = renderedBothWays(scratch, "in.aiff", ".aif");
        ASSERT_EQ(both.byName.status, 0) << c.name << ": " << both.byName.errors;
        EXPECT_EQ(both.piped.status, 0) << c.name << ": " << both.piped.errors;
        EXPECT_EQ(both.piped.errors, both.byName.errors) << c.name;
        EXPECT_EQ(both.pipedOutput, both.byNameOutput) << c.name;
    }
}

// A COMM count of all ones with a real SSND size: through a pipe, which
// cannot measure the sound, the smaller count is taken, so the output can
// be an AIFF as by name; by name the count is still the header's.
TEST(RendererPipeHeaders, ACommCountOfAllOnesStillFitsAnAiff) {
    ScratchFolder scratch;
    std::vector<char> bytes = aiffWithOffset(scratch, 0);
    putNumber32(bytes, placeOf(bytes, "COMM") + 8 + 2, 0xFFFFFFFFu, true);
    writeBytes(scratch.file("in.aiff"), bytes);
    const BothWays both = renderedBothWays(scratch, "in.aiff", ".aif");
    ASSERT_EQ(both.byName.status, 0) << both.byName.errors;
    EXPECT_TRUE(
        both.byName.errors.starts_with("zelvane-render: warning: in.aiff announces 4294967295 frames"))
        << both.byName.errors;
    EXPECT_EQ(both.piped.status, 0) << both.piped.errors;
    EXPECT_EQ(both.piped.errors, "");
    EXPECT_EQ(both.pipedOutput, both.byNameOutput);
}

// A chunk before the sound is passed over as it comes, however large: one
// past the 64 MiB a pipe's header was once held to renders as by name.
TEST(RendererPipeHeaders, AChunkBeforeTheSoundIsPassedOverWhateverItsSize) {
    ScratchFolder scratch;
    writeAsLibsndfileDoes(scratch.file("plain.wav"), inputOf(2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<char> bytes = bytesOf(scratch.file("plain.wav"));
    constexpr std::uint32_t kJunkBytes = (std::uint32_t{65} << 20) + 1;
    std::vector<char> junk(8 + kJunkBytes + 1, '\0');
    std::copy_n("JUNK", 4, junk.begin());
    putNumber32(junk, 4, kJunkBytes, false);
    bytes.insert(bytes.begin() + std::ptrdiff_t(placeOf(bytes, "data")), junk.begin(), junk.end());
    putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), false);
    writeBytes(scratch.file("in.wav"), bytes);
    const BothWays both = renderedBothWays(scratch, "in.wav", ".wav");
    ASSERT_EQ(both.byName.status, 0) << both.byName.errors;
    EXPECT_EQ(both.piped.status, 0) << both.piped.errors;
    EXPECT_EQ(both.piped.errors, "");
    EXPECT_EQ(both.pipedOutput, both.byNameOutput);
}

// A 64-frame 16-bit mono RF64 laid out plainly: its ds64 chunk counting
// `ds64SoundBytes` bytes of sound, a 16-byte fmt chunk, then at byte 72 its
// data chunk of `dataSize` bytes.
std::vector<char> plainRf64(std::uint64_t ds64SoundBytes, std::uint32_t dataSize) {
    constexpr std::size_t kSoundBytes = 128;
    std::vector<char> bytes(80 + kSoundBytes, '\0');
    const auto put = [&](std::size_t at, const char* id, std::uint32_t size) {
        std::copy_n(id, 4, bytes.begin() + std::ptrdiff_t(at));
        putNumber32(bytes, at + 4, size, false);
    };
    put(0, "RF64", 0xFFFFFFFFu);
    std::copy_n("WAVE", 4, bytes.begin() + 8);
    put(12, "ds64", 28);
    putNumber32(bytes, 20, static_cast<std::uint32_t>(bytes.size() - 8), false);
    putNumber32(bytes, 28, static_cast<std::uint32_t>(ds64SoundBytes), false);
    putNumber32(bytes, 36, 64, false);
    put(48, "fmt ", 16);
    // PCM, one channel, 48 kHz, 96000 bytes a second, 2 bytes a frame, 16 bits.
    for (const auto& [at, value] : {std::pair{56, 1}, {58, 1}, {64, 96000}, {68, 2}, {70, 16}})
        putNumber32(bytes, std::size_t(at), std::uint32_t(value), false);
    putNumber32(bytes, 60, kRate, false);
    put(72, "data", dataSize);
    return bytes;
}

// A WAV whose fmt chunk is 2 MiB: its 16 bytes, then zeros.
std::vector<char> wavWithALargeFmt(const ScratchFolder& scratch) {
    writeAsLibsndfileDoes(scratch.file("plain.wav"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<char> bytes = bytesOf(scratch.file("plain.wav"));
    const std::size_t fmt = placeOf(bytes, "fmt ");
    constexpr std::uint32_t kFmtBytes = 2 << 20;
    const std::uint32_t fmtBytes = numberAt(bytes, fmt + 4, false);
    bytes.insert(bytes.begin() + std::ptrdiff_t(fmt + 8 + fmtBytes), kFmtBytes - fmtBytes, '\0');
    putNumber32(bytes, fmt + 4, kFmtBytes, false);
    putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), false);
    return bytes;
}

// By name a header says what it always said of a file's length: an RF64's
// data size is its ds64 chunk's, also where the data chunk's header is cut
// or counts otherwise, and a describing chunk of any size is read past.
TEST(RendererPipeHeaders, ByNameAHeaderAnnouncesItsLengthAsItAlwaysDid) {
    ScratchFolder scratch;
    std::vector<char> cutRf64 = plainRf64(128, 0xFFFFFFFFu);
    std::vector<char> cutFmt = wavWithALargeFmt(scratch);
    cutFmt.resize(cutFmt.size() - 4000);
    struct Case {
        std::string name;
        std::vector<char> bytes;
        std::string said;
    };
    std::vector<Case> cases = {
        {"an RF64 whose ds64 chunk counts no sound", plainRf64(0, 128), ""},
        {"a 2 MiB fmt chunk, cut 4000 bytes short", cutFmt,
         "zelvane-render: warning: in.wav announces " + std::to_string(kFrames) + " frames but holds " +
             std::to_string(kFrames - 2000) + "; the file is cut short\n"},
    };
    for (const std::size_t cut : {std::size_t{77}, std::size_t{78}, std::size_t{79}}) {
        cases.push_back(
            {"an RF64 cut at byte " + std::to_string(cut),
             std::vector<char>(cutRf64.begin(), cutRf64.begin() + std::ptrdiff_t(cut)),
             "zelvane-render: warning: in.wav announces 64 frames but holds 0; the file is cut short\n"});
    }
    for (const Case& c : cases) {
        writeBytes(scratch.file("in.wav"), c.bytes);
        const RendererRun run =
            runRenderer({"-c", renderCommand() + "in.wav out.wav"}, scratch.path(), shellIn(scratch));
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.errors;
        EXPECT_EQ(run.errors, c.said) << c.name;
    }
    // Whole, it renders through a pipe as by name.
    writeBytes(scratch.file("in.wav"), wavWithALargeFmt(scratch));
    const BothWays both = renderedBothWays(scratch, "in.wav", ".wav");
    EXPECT_EQ(both.piped.status, 0) << both.piped.errors;
    EXPECT_EQ(both.piped.errors, both.byName.errors);
    EXPECT_EQ(both.pipedOutput, both.byNameOutput);
}

// What a pipe cannot be read for is said as it is, at once: never a limit
// it did not reach, a cut that did not happen, or libsndfile's own words
// for an error inside it; nothing is left behind.
TEST(RendererPipeHeaders, WhatAPipeCannotBeReadForIsSaidAsItIs) {
    ScratchFolder scratch;
    writeAsLibsndfileDoes(scratch.file("wav"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAsLibsndfileDoes(scratch.file("aiff"), inputOf(1), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    writeAsLibsndfileDoes(scratch.file("gsm"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_GSM610);
    writeAsLibsndfileDoes(scratch.file("ima"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
    writeAsLibsndfileDoes(scratch.file("w64"), inputOf(1), SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    writeAsLibsndfileDoes(scratch.file("rf64"), inputOf(1), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    writeAsLibsndfileDoes(scratch.file("nms"), inputOf(1), SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32);
    writeAsLibsndfileDoes(scratch.file("au"), inputOf(1), SF_FORMAT_AU | SF_FORMAT_G721_32);
    const std::vector<char> wav = bytesOf(scratch.file("wav"));
    const std::vector<char> aiff = bytesOf(scratch.file("aiff"));
    const auto changed = [](std::vector<char> bytes, const std::function<void(std::vector<char>&)>& change) {
        change(bytes);
        return bytes;
    };
    const std::size_t wavData = placeOf(wav, "data");
    const std::size_t aiffComm = placeOf(aiff, "COMM");
    const std::size_t aiffSsnd = placeOf(aiff, "SSND");
    const std::vector<char> w64 = bytesOf(scratch.file("w64"));
    const std::size_t w64Data = placeOf(w64, "data");
    const auto dataSized = [&](const char* file, std::uint32_t size) {
        return changed(bytesOf(scratch.file(file)), [&](std::vector<char>& bytes) {
            putNumber32(bytes, placeOf(bytes, "data") + 4, size, false);
        });
    };
    const auto ds64SoundBytes = [&](std::uint64_t size) {
        return changed(bytesOf(scratch.file("rf64")), [&](std::vector<char>& bytes) {
            // ds64: the RIFF size, then the data chunk's, 64 bits each.
            const std::size_t soundBytesAt = placeOf(bytes, "ds64") + 16;
            for (std::size_t i = 0; i < 8; ++i)
                bytes.at(soundBytesAt + i) = static_cast<char>(size >> (8 * i));
        });
    };
    struct Case {
        const char* name;
        std::vector<char> bytes;
        std::string said;
    };
    const Case cases[] = {
        {"an empty stream", {}, "nothing came; the input is empty"},
        {"a LIST chunk sized 0xFFFFFFFE",
         changed(wav,
                 [&](std::vector<char>& bytes) {
                     const char list[] = "LIST\xFE\xFF\xFF\xFFINFO";
                     bytes.insert(bytes.begin() + std::ptrdiff_t(wavData), std::begin(list),
                                  std::end(list) - 1);
                     putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), false);
                 }),
         "its header is damaged: the chunk at byte " + std::to_string(wavData) +
             " counts 4294967294 bytes, past the " + std::to_string(wav.size() + 12) +
             " bytes its RIFF header counts"},
        {"an odd-sized chunk without its pad byte",
         changed(aiff,
                 [&](std::vector<char>& bytes) {
                     const char name[] = "NAME\0\0\0\x05zelva";
                     bytes.insert(bytes.begin() + std::ptrdiff_t(aiffSsnd), std::begin(name),
                                  std::end(name) - 1);
                     putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), true);
                 }),
         "its header is damaged: the chunk at byte " + std::to_string(aiffSsnd + 14)},
        {"a second fmt chunk, which by name libsndfile refuses",
         changed(wav,
                 [&](std::vector<char>& bytes) {
                     const std::size_t fmt = placeOf(bytes, "fmt ");
                     const std::vector<char> again(bytes.begin() + std::ptrdiff_t(fmt),
                                                   bytes.begin() + std::ptrdiff_t(wavData));
                     bytes.insert(bytes.begin() + std::ptrdiff_t(wavData), again.begin(), again.end());
                     putNumber32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), false);
                 }),
         "its header is damaged: a second fmt chunk, at byte " + std::to_string(wavData) +
             ", describes its samples again"},
        {"SSND before COMM",
         changed(aiff,
                 [&](std::vector<char>& bytes) {
                     std::vector<char> comm(bytes.begin() + std::ptrdiff_t(aiffComm),
                                            bytes.begin() + std::ptrdiff_t(aiffSsnd));
                     bytes.erase(bytes.begin() + std::ptrdiff_t(aiffComm),
                                 bytes.begin() + std::ptrdiff_t(aiffSsnd));
                     bytes.insert(bytes.end(), comm.begin(), comm.end());
                 }),
         "its sound comes before its COMM chunk, which a pipe cannot go back for; give the input as a file"},
        {"an SSND offset past its chunk", aiffWithOffset(scratch, 4, 10),
         "its header is damaged: its SSND chunk counts 10 bytes, too few for the 8 of its offset and block "
         "size "
         "and the 4 of its offset"},
        {"a W64 chunk counting near 2^64 bytes",
         changed(w64,
                 [&](std::vector<char>& bytes) {
                     // A 16-byte id and a 64-bit size that counts the chunk's header.
                     std::vector<char> chunk(24, '\xFF');
                     std::copy_n("levl", 4, chunk.begin());
                     bytes.insert(bytes.begin() + std::ptrdiff_t(w64Data), chunk.begin(), chunk.end());
                 }),
         "its header is damaged: the chunk at byte " + std::to_string(w64Data) +
             " counts 18446744073709551591 bytes, past the " + std::to_string(w64.size()) +
             " bytes its W64 header counts"},
        {"G.721 in AU", bytesOf(scratch.file("au")),
         "a pipe cannot carry 32kbs G721 ADPCM samples in AU (Sun/NeXT) files: give the input as a file"},
        {"IMA ADPCM whose data chunk counts 2^32 bytes but 256", dataSized("ima", 0xFFFFFF00u),
         "its header counts 4294967040 bytes of IMA ADPCM samples, 2^31 frames or more, more than a pipe of "
         "them "
         "is read with: give the input as a file"},
        {"NMS ADPCM whose data chunk counts 2^32 bytes but 256", dataSized("nms", 0xFFFFFF00u),
         "its header counts 4294967040 bytes of 32kbs NMS ADPCM samples, 2^31 frames or more"},
        {"GSM 6.10", bytesOf(scratch.file("gsm")), "a pipe cannot carry GSM 6.10 samples in "},
        {"IMA ADPCM of an open length", dataSized("ima", 0x7FFFF000u),
         "its header leaves its length open, which a pipe of IMA ADPCM samples cannot be read without"},
        // One wording for every RF64, whichever part of libsndfile refuses it.
        {"RF64 whose ds64 chunk counts 2^62 bytes of sound", ds64SoundBytes(std::uint64_t{1} << 62),
         "a pipe cannot carry RF64 (RIFF 64) files whole: give the input as a file"},
        {"RF64 whose ds64 chunk counts all ones", ds64SoundBytes(~std::uint64_t{0}),
         "a pipe cannot carry RF64 (RIFF 64) files whole: give the input as a file"},
        {"W64 cut inside its data chunk's header",
         changed(bytesOf(scratch.file("w64")),
                 [&](std::vector<char>& bytes) { bytes.resize(placeOf(bytes, "data") + 20); }),
         "it ends after 100 bytes, inside its header; the input is cut short"},
    };
    for (const Case& c : cases) {
        writeBytes(scratch.file("in"), c.bytes);
        const RendererRun run = runRenderer({"-c", "cat in | " + renderCommand() + "- out.wav"},
                                            scratch.path(), shellIn(scratch));
        EXPECT_EQ(run.status, 3) << c.name << ": " << run.errors;
        EXPECT_TRUE(run.errors.starts_with("zelvane-render: cannot read -: " + c.said))
            << c.name << ": " << run.errors;
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.wav"))) << c.name;
    }
}

} // namespace
} // namespace zelvane::test
