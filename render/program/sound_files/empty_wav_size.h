#pragma once

#include <cstdint>

namespace zelvane {

// libsndfile 1.2.0, turning an RF64 file of no frames back into a plain WAV
// as it closes it, writes a RIFF size 8 bytes short of the file (96 for its
// 112 bytes), whatever the sample type, so other readers may not reach the
// data chunk. In such a file, closed and open as `descriptor`, written in
// `format` (a libsndfile format) with `frames` frames, sets the RIFF size
// right where it shows exactly that miscount; leaves every other file as it
// is. Returns false, with errno set, when it cannot read or write the file.
bool countEmptyWavWhole(int descriptor, int format, std::uint64_t frames);

} // namespace zelvane
