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

// Headers a pipe used to read otherwise than by name: an AIFF's SSND offset
// (an odd one too) is left out of the sound, and an SSND size of all ones
// with a real count in COMM is that count, not one past an AIFF's limit.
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
    const std::vector<char> wav = bytesOf(scratch.file("wav"));
    const std::vector<char> aiff = bytesOf(scratch.file("aiff"));
    const auto changed = [](std::vector<char> bytes, const std::function<void(std::vector<char>&)>& change) {
        change(bytes);
        return bytes;
    };
    const std::size_t wavData = placeOf(wav, "data");
    const std::size_t aiffComm = placeOf(aiff, "COMM");
    const std::size_t aiffSsnd = placeOf(aiff, "SSND");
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
         "its header is damaged: its SSND chunk's offset of 4 bytes runs past the chunk's 10"},
        {"GSM 6.10", bytesOf(scratch.file("gsm")), "a pipe cannot carry GSM 6.10 samples in "},
        {"IMA ADPCM of an open length",
         changed(bytesOf(scratch.file("ima")),
                 [&](std::vector<char>& bytes) {
                     putNumber32(bytes, placeOf(bytes, "data") + 4, 0x7FFFF000u, false);
                 }),
         "its header leaves its length open, which a pipe of IMA ADPCM samples cannot be read without"},
        {"RF64 whose ds64 chunk counts 2^62 bytes of sound",
         changed(bytesOf(scratch.file("rf64")),
                 [&](std::vector<char>& bytes) {
                     // ds64: the RIFF size, then the data chunk's, 64 bits each.
                     const std::size_t soundBytesAt = placeOf(bytes, "ds64") + 16;
                     std::fill_n(bytes.begin() + std::ptrdiff_t(soundBytesAt), 8, '\0');
                     bytes.at(soundBytesAt + 7) = 0x40;
                 }),
         "a pipe cannot carry RF64"},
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
