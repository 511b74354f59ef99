#include "render/program/sound_files/header_length.h"
#include "tests/render/render_runner.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelvane::test {
namespace {

// What headerLengthFault finds in the file at `path`.
std::string faultOf(const std::string& path, int format) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0) << path;
    std::string fault;
    EXPECT_TRUE(headerLengthFault(descriptor, format, fault)) << path;
    close(descriptor);
    return fault;
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's size as its header says it: a RIFF or FORM size, or an RF64
// file's in its ds64 chunk, in 64 bits.
void setFormSize(std::vector<char>& bytes, std::uint64_t size) {
    const bool rf64 = std::string(bytes.data(), 4) == "RF64";
    const bool bigEndian = std::string(bytes.data(), 4) == "FORM";
    const std::size_t at = rf64 ? 20 : 4;
    const std::size_t width = rf64 ? 8 : 4;
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>(size >> (8 * i));
    }
}

// A file of chunks holds just the bytes its header counts as libsndfile
// writes it, in each container and with sound data of an odd length (a pad
// byte at its end) or an even one. Not so one byte short, its header as
// written or with the file's size written from its length, as libsndfile
// writes it where its last write (the pad byte) failed, nor one byte longer.
TEST(HeaderLength, AgreesOnlyWithTheWholeFile) {
    ScratchFolder scratch;
    const std::vector<float> samples = randomSamples(4, 8);
    const int formats[] = {
        SF_FORMAT_WAV | SF_FORMAT_PCM_U8,  SF_FORMAT_WAV | SF_FORMAT_PCM_24,
        SF_FORMAT_WAV | SF_FORMAT_FLOAT,   SF_FORMAT_RF64 | SF_FORMAT_PCM_U8,
        SF_FORMAT_RF64 | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,
        SF_FORMAT_AIFF | SF_FORMAT_ULAW,   SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
    };
    const std::string path = scratch.file("out");
    for (const int format : formats) {
        for (const std::size_t frames : {3u, 4u}) {
            const std::string what = std::to_string(format) + ", " + std::to_string(frames) + " frames";
            writeAsLibsndfileDoes(path, {{samples.begin(), samples.begin() + std::ptrdiff_t(frames)}},
                                  format);
            const std::vector<char> whole = bytesOf(path);
            EXPECT_EQ(faultOf(path, format), "") << what;
            std::vector<char> cut(whole.begin(), whole.end() - 1);
            std::vector<char> cutAndCounted = cut;
            setFormSize(cutAndCounted, cut.size() - 8);
            std::vector<char> longer = whole;
            longer.push_back(0);
            for (const std::vector<char>& bytes : {cut, cutAndCounted, longer}) {
                writeBytes(path, bytes);
                EXPECT_EQ(faultOf(path, format), "holds " + std::to_string(bytes.size()) +
                                                     " bytes where its header counts " +
                                                     std::to_string(whole.size()))
                    << what;
            }
        }
    }
}

} // namespace
} // namespace zelvane::test
