#pragma once

#include "render/program/sound_files/sound_header.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// A pipe's start as read before libsndfile sees it: libsndfile reads a
// header that a pipe cuts short for ever, and skips an AIFF's offset only
// where it can seek.
struct PipedHeader {
    // What libsndfile is given before the rest of the stream: of a WAV,
    // RF64, AIFF or W64, its header up to the sound with only the chunks
    // that describe the samples, an SSND's offset taken out; of another
    // stream, the bytes read to tell it.
    std::vector<unsigned char> bytes;
    // The header read, of those containers.
    std::optional<SoundHeader> header;
};

// Reads a pipe's header from `input`, passing over the chunks that do not
// describe the samples as they come, so that none is held whatever its
// size. Throws a RenderError (shown as `path`) for a stream that is empty,
// that ends inside such a header or whose header is damaged, and for one
// that a pipe cannot carry: its sound before the chunk that describes it.
PipedHeader readPipedHeader(int input, const std::string& path);

} // namespace zelvane
