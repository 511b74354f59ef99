#pragma once

#include <string>
#include <vector>

namespace zelvane {

// The bytes a WAV, RF64 or AIFF stream starts with up to its sound (the
// data or SSND chunk's own header, an SSND's offset and block size), read
// from `input` before libsndfile sees them: it reads a header that a pipe
// cuts short for ever. Of another stream, its first 12 bytes or fewer.
// Throws a RenderError (shown as `path`) for a stream that ends inside such
// a header, or whose header runs on longer than is held in memory.
std::vector<unsigned char> readPipedHeader(int input, const std::string& path);

} // namespace zelvane
