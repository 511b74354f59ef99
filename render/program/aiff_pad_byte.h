#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

// libsndfile 1.2.0 ends an AIFF file's sound data of an odd number of bytes
// (mono of one byte a sample: 8-bit, u-law or A-law, of an odd length) with
// the pad byte every chunk of an odd size takes, but counts that byte as
// one more frame, in the COMM chunk's frames and the SSND chunk's size, so
// every reader would find a stray sample at the end. In such a file,
// closed and open as `descriptor`, of `frames` frames in `format` (a
// libsndfile format), sets both counts right where they say one too many;
// leaves every other file as it is. Returns false, with errno set, when it
// cannot read or write the file.
bool uncountAiffPadByte(int descriptor, int format, std::size_t channelCount, std::uint64_t frames);

} // namespace zelvane
