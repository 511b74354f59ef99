#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace zelvane {

// The frames the header of an open sound file announces, also where
// libsndfile has shortened its own count to what the file holds (WAV, RF64
// and AIFF); none where the header leaves the length open (a stream's
// placeholder, an encoding whose frames its bytes do not tell). `piped`: the
// file comes through a pipe, which cannot be read twice.
std::optional<std::uint64_t> announcedFrames(SNDFILE* file, const SF_INFO& info, bool piped);

} // namespace zelvane
