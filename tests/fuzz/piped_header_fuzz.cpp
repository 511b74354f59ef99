// libFuzzer target for the reading of a pipe's header, whose bytes anyone
// can send, and the walk over a file's chunks that the output checks share:
// arbitrary bytes come through a real pipe, handed over in pieces of the
// sizes the input's last bytes choose as a writer's short writes come, and
// the same bytes as a file. Out-of-bounds reads and undefined behaviour are
// the sanitizers' to find; the checks below catch a reader that hangs, holds
// bytes that never came, or lets anything but its own refusal out.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include <sndfile.h>

#include "render/program/sound_files/header_length.h"
#include "render/program/sound_files/piped_header.h"
#include "render/program/sound_files/sound_header.h"
#include "render/render_error.h"

namespace zelvane {
namespace {

// The input's last bytes: the sizes, in turn, of the pieces the rest is
// handed over in.
constexpr std::size_t kPieceSizeBytes = 4;
// Room for the largest piece, so that one written into an empty pipe never
// waits, whether or not the reader still reads.
constexpr int kPipeBytes = 1 << 17;

void require(bool condition) {
    if (!condition) std::abort();
}

// A byte's piece: 1 to 128 bytes, or 512 bytes to a little under 64 KiB.
std::size_t pieceSize(std::uint8_t byte) {
    return byte < 128 ? byte + std::size_t{1} : (byte - 127) * std::size_t{512};
}

// Writes the stream into the pipe a piece at a time, each once the reader
// has taken all before it, so that its reads come as short as the pieces,
// until the stream ends or the reader is done.
void handOver(int writeEnd, int readEnd, const std::uint8_t* data, std::size_t size,
              const std::uint8_t* pieceSizes, const std::atomic<bool>& readerDone) {
    for (std::size_t at = 0, piece = 0; at < size && !readerDone.load(); ++piece) {
        const std::size_t count = std::min(size - at, pieceSize(pieceSizes[piece % kPieceSizeBytes]));
        require(write(writeEnd, data + at, count) == static_cast<ssize_t>(count));
        at += count;
        int waiting = 1;
        while (!readerDone.load() && ioctl(readEnd, FIONREAD, &waiting) == 0 && waiting > 0) sched_yield();
    }
    close(writeEnd);
}

void readThroughAPipe(const std::uint8_t* data, std::size_t size, const std::uint8_t* pieceSizes) {
    int ends[2];
    require(pipe2(ends, O_CLOEXEC) == 0);
    require(fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes);
    std::atomic<bool> readerDone{false};
    std::thread writer(handOver, ends[1], ends[0], data, size, pieceSizes, std::cref(readerDone));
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
    readerDone.store(true);
    writer.join();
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
    // A write to a pipe the reader has closed fails rather than ends the run.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    zelvane::require(pipeSignalIgnored);
    if (size < zelvane::kPieceSizeBytes) return -1;
    const std::size_t streamBytes = size - zelvane::kPieceSizeBytes;
    zelvane::readThroughAPipe(data, streamBytes, data + streamBytes);
    zelvane::walkAsAFile(data, streamBytes);
    return 0;
}
