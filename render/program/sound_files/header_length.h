#pragma once

#include <string>

namespace zelvane {

// Whether a closed sound file of chunks (WAV, RF64, AIFF), open as
// `descriptor` and written in `format` (a libsndfile format), holds just the
// bytes its header counts: its RIFF or FORM size (an RF64's in its ds64
// chunk) and its chunks' sizes, each with the pad byte an odd size takes,
// walked to its end. A write cut short by a byte (the pad byte after sound
// data of an odd length) can leave every frame readable and the header
// written from the file's length, so only the walk tells. Sets `fault` to
// what disagrees, or leaves it empty when all agree; FLAC, which counts no
// bytes, is left to its read-back. Returns false, with errno set, when it
// cannot read the file.
bool headerLengthFault(int descriptor, int format, std::string& fault);

} // namespace zelvane
