// libFuzzer target for the reading of a pipe's header, whose bytes anyone
// can send, and the walk over a file's chunks that the output checks share:
// arbitrary bytes come through a real pipe, and the same bytes as a file.
// Out-of-bounds reads and undefined behaviour are the sanitizers' to find;
// the checks below catch a reader that hangs, holds bytes that never came,
// or lets anything but its own refusal out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <sndfile.h>

#include "render/program/sound_files/header_length.h"
#include "render/program/sound_files/piped_header.h"
#include "render/program/sound_files/sound_header.h"
#include "render/render_error.h"

namespace zelvane {
namespace {

// All of an input fits in the pipe, so that it is written before it is read.
constexpr std::size_t kLargestInput = 1 << 16;

void require(bool condition) {
    if (!condition) std::abort();
}

void readThroughAPipe(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    require(pipe2(ends, O_CLOEXEC) == 0);
    require(write(ends[1], data, size) == static_cast<ssize_t>(size));
    close(ends[1]);
    try {
        const PipedHeader piped = readPipedHeader(ends[0], "-");
        // Only bytes that came are given on, an SSND's offset left out.
        require(piped.bytes.size() <= size);
        if (piped.header) {
            require(piped.header->sound.has_value());
            require(piped.header->forLibsndfile() == piped.bytes);
            require(piped.header->samplesAt() <= size);
        }
    } catch (const RenderError& error) {
        require(error.failure == RenderFailure::Input);
    }
    close(ends[0]);
}

void walkAsAFile(const std::uint8_t* data, std::size_t size) {
    const int file = memfd_create("fuzz", MFD_CLOEXEC);
    require(file >= 0);
    require(write(file, data, size) == static_cast<ssize_t>(size));
    const std::optional<SoundHeader> header = soundHeaderOfFile("/proc/self/fd/" + std::to_string(file));
    if (header) require(header->describing.size() <= size);
    std::string fault;
    for (const int format : {SF_FORMAT_WAV, SF_FORMAT_RF64, SF_FORMAT_AIFF}) {
        require(headerLengthFault(file, format | SF_FORMAT_PCM_16, fault));
    }
    close(file);
}

} // namespace
} // namespace zelvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > zelvane::kLargestInput) return -1;
    zelvane::readThroughAPipe(data, size);
    zelvane::walkAsAFile(data, size);
    return 0;
}
