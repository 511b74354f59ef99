/*
 * Reads the opening of a piped sound stream strictly forward, recognises its container, and parses
 * the header up to the sound chunk, turning anything a pipe cannot supply into a RenderError.
 * StreamChunks lets the chunk walk read a descriptor by offset, discarding bytes to reach a later
 * offset. readPipedHeader reads a short opening, a longer one for W64, then walks the chunks, and
 * finally swaps the gathered bytes for the trimmed header libsndfile is given. endedInHeader uses
 * where the walk stopped and how much came to tell a damaged header from a cut input.
 */
#include "render/program/sound_files/piped_header.h"

#include "render/render_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace zelvane {

namespace {

// Bytes a stream is passed over in at a time.
constexpr std::size_t kSkipBytes = 1 << 16;

// A stream read in order: a read further on passes over the bytes between.
class StreamChunks : public ChunkSource {
public:
    explicit StreamChunks(int input) : input_(input) {}

    // Offsets must not go backwards: reaching `offset` means reading and discarding the bytes
    // before it. For example, with 12 bytes given, readAt(40, p, 8) discards 28 bytes, then fills
    // p.
    ssize_t readAt(std::uint64_t offset, unsigned char* bytes, std::size_t count) override {
        // Bytes already consumed cannot be read again, so an earlier offset fails with EINVAL.
        if (offset < position_) {
            errno = EINVAL;
            return -1;
        }
        while (position_ < offset) {
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(offset - position_, kSkipBytes));
            const ssize_t got = readSome(skipped_, step);
            // A stream that ends or fails before `offset` returns that 0 or -1, not a partial
            // count.
            if (got <= 0) return got;
        }
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = readSome(bytes + done, count - done);
            if (got < 0) return -1;
            // At end of stream the fill stops, and the short count tells the caller how much came.
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return static_cast<ssize_t>(done);
    }

    // The bytes the stream has given.
    std::uint64_t position() const { return position_; }

private:
    ssize_t readSome(unsigned char* bytes, std::size_t count) {
        for (;;) {
            const ssize_t got = read(input_, bytes, count);
            // A read interrupted by a signal is retried rather than reported.
            if (got < 0 && errno == EINTR) continue;
            // Skipped and kept bytes alike advance position_, so it is always the stream offset of
            // the next byte.
            if (got > 0) position_ += static_cast<std::uint64_t>(got);
            return got;
        }
    }

    int input_;
    std::uint64_t position_ = 0;
    // Scratch space for discarded bytes; at kSkipBytes it makes each StreamChunks 64 KiB, which
    // readPipedHeader holds on its stack.
    unsigned char skipped_[kSkipBytes];
};

// A chunk's four letters as a message names it: "fmt", not "fmt ".
std::string chunkName(const char* id) {
    std::string name(id, 4);
    // Only trailing spaces are cut: "fmt " gives "fmt", and four spaces give an empty name, as
    // npos + 1 wraps to 0.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

RenderError cannotRead(const std::string& path, const std::string& why) {
    return RenderError(RenderFailure::Input, "cannot read " + path + ": " + why);
}

// Why a stream ended before its sound: where its header is damaged (a chunk
// it ends inside runs past what the container counts), or that it is cut.
RenderError endedInHeader(const SoundHeader& header, const HeaderWalkEnd& walked, std::uint64_t given,
                          const std::string& path) {
    const Container& container = header.container;
    // No count ends the bytes before the first chunk.
    const std::uint64_t countedEnd = header.countedEnd().value_or(0);
    // A count reaching no further than the first chunk, or no count at all, says nothing about
    // where the header should end.
    const bool counts = countedEnd > container.firstChunk;
    const std::string counted =
        "the " + std::to_string(countedEnd) + " bytes its " + container.name + " header counts";
    if (walked.last && counts) {
        const ChunkHeader& chunk = *walked.last;
        // A size near 2^64 reaches past everything rather than wrapping.
        constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t bodyAt = chunk.at + container.chunkHeaderBytes();
        const std::uint64_t chunkEnd = chunk.size > kNoEnd - bodyAt ? kNoEnd : bodyAt + chunk.size;
        // Damage is blamed only when the input ran out inside this chunk and the chunk also
        // overruns the count. For example, a chunk at 36 with 8 header bytes counting 1000 ends at
        // 1044; with 200 bytes given and 500 counted, the header is reported damaged.
        if (given < chunkEnd && chunkEnd > countedEnd) {
            return cannotRead(path, "its header is damaged: the chunk at byte " + std::to_string(chunk.at) +
                                        " counts " + std::to_string(chunk.size) + " bytes, past " + counted +
                                        ", and the input ends after " + std::to_string(given));
        }
    }
    // Passing the whole counted span without meeting the sound chunk also marks the header
    // damaged.
    if (counts && given >= countedEnd) {
        return cannotRead(path,
                          "its header is damaged: " + counted + " hold no " + container.soundId + " chunk");
    }
    return cannotRead(path, "it ends after " + std::to_string(given) +
                                " bytes, inside its header; the input is cut short");
}

} // namespace

PipedHeader readPipedHeader(int input, const std::string& path) {
    StreamChunks stream(input);
    PipedHeader piped;
    std::vector<unsigned char>& bytes = piped.bytes;
    // Grows `bytes` to `count` by reading at its current length, then shrinks it to what actually
    // came; a read error throws with errno's text.
    const auto take = [&](std::size_t count) {
        const std::size_t held = bytes.size();
        bytes.resize(count);
        const ssize_t got = stream.readAt(held, bytes.data() + held, count - held);
        if (got < 0) throw cannotRead(path, std::strerror(errno));
        bytes.resize(held + static_cast<std::size_t>(got));
    };
    const auto cutShort = [&] {
        return cannotRead(path, "it ends after " + std::to_string(bytes.size()) +
                                    " bytes, inside its header; the input is cut short");
    };
    take(kShortOpeningBytes);
    if (bytes.empty()) throw cannotRead(path, "nothing came; the input is empty");
    // A stream that cannot begin a known container is handed back as read, with no header.
    if (!mayBeginAContainer(bytes.data(), bytes.size())) return piped;
    if (bytes.size() < kShortOpeningBytes) throw cutShort();
    // The short opening tells most containers apart, but a W64 needs the longer opening before
    // containerOf can recognise it.
    if (!containerOf(bytes.data(), bytes.size())) {
        if (!beginsAsW64(bytes.data(), bytes.size())) return piped;
        take(kContainerOpeningBytes);
        if (bytes.size() < kContainerOpeningBytes) throw cutShort();
        if (!containerOf(bytes.data(), bytes.size())) return piped;
    }
    const Container container = *containerOf(bytes.data(), bytes.size());
    SoundHeader header;
    HeaderWalkEnd walked;
    if (!readSoundHeader(stream, container, bytes, HeaderReach::Sound, header, walked))
        throw cannotRead(path, std::strerror(errno));
    if (header.secondFormat) {
        throw cannotRead(path, "its header is damaged: a second " + chunkName(container.formatId) +
                                   " chunk, at byte " + std::to_string(header.secondFormat->at) +
                                   ", describes its samples again");
    }
    // No sound chunk was reached.
    if (!header.sound) throw endedInHeader(header, walked, stream.position(), path);
    // The format chunk must come before the sound, since the stream cannot be rewound to read it
    // afterwards.
    if (!header.format) {
        throw cannotRead(path, "its sound comes before its " + chunkName(container.formatId) +
                                   " chunk, which a pipe cannot go back for; give the input as a file");
    }
    if (container.kind == ContainerKind::Aiff) {
        if (header.ssndOffsetPastChunk()) {
            throw cannotRead(path, "its header is damaged: its SSND chunk counts " +
                                       std::to_string(header.sound->size) + " bytes, too few for the " +
                                       std::to_string(kSsndFieldBytes) +
                                       " of its offset and block size and the " +
                                       std::to_string(header.ssndOffset) + " of its offset");
        }
        // The offset's bytes come before the samples; libsndfile is not
        // given them.
        unsigned char none = 0;
        // Reading the byte just before the samples discards the offset bytes, leaving the stream
        // at the first sample; with no offset the read is skipped, and a missing byte means the
        // input ended in the header.
        if (header.ssndOffset > 0 && stream.readAt(header.samplesAt() - 1, &none, 1) != 1) {
            throw endedInHeader(header, walked, stream.position(), path);
        }
    }
    // The bytes gathered give way to the header as rebuilt for libsndfile.
    bytes = header.forLibsndfile();
    piped.header = std::move(header);
    return piped;
}

} // namespace zelvane
