#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

// libsndfile 1.2.0 ends an AIFF file's sound data of an odd number of bytes
// (mono samples of one or three bytes: 8-bit, u-law, A-law or 24-bit, of an
// odd number of frames) with the pad byte every chunk of an odd size takes,
// but counts that byte as sound data in the SSND chunk's size, and where a
// frame is one byte, as one more frame in the COMM chunk's frames too, so
// readers would take it for sound (a stray sample where a frame is a byte).
// In such a file, closed and open as `descriptor`, of `frames` frames in
// `format` (a libsndfile format), sets both counts right where they say
// that much; leaves every other file as it is. Returns false, with errno
// set, when it cannot read or write the file.
bool uncountAiffPadByte(int descriptor, int format, std::size_t channelCount, std::uint64_t frames);

} // namespace zelvane
