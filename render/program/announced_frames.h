#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace zelvane {

// Longer than any file holds: libsndfile's count where a header leaves the
// length open (the largest count, or that divided by the bytes of a frame:
// a FLAC stream without its length, a W64 header on a pipe).
constexpr bool isOpenLength(std::uint64_t frames) { return frames >= std::uint64_t{1} << 48; }

// The frames the header of an open sound file announces, also where
// libsndfile has shortened its own count to what the file holds (WAV, RF64
// and AIFF); none where the header leaves the length open (the placeholder
// a writer to a pipe puts there, as sox's, or an encoding whose frames its
// bytes do not tell): an unknown length is no announcement. `piped`: the
// file comes through a pipe, which cannot be read twice.
std::optional<std::uint64_t> announcedFrames(SNDFILE* file, const SF_INFO& info, bool piped);

// Whether the header of a WAV or AIFF opened from a pipe holds the
// placeholder a writer to a pipe puts for a length it cannot know, which
// libsndfile takes for the length and stops at.
bool holdsLengthPlaceholder(SNDFILE* file, const SF_INFO& info);

} // namespace zelvane
