#pragma once

#include "render/program/sound_files/sound_header.h"

#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace zelvane {

// Longer than any file holds: libsndfile's count where a header leaves the
// length open (the largest count, or that divided by the bytes of a frame:
// a FLAC stream without its length, a W64 header on a pipe).
constexpr bool isOpenLength(std::uint64_t frames) { return frames >= std::uint64_t{1} << 48; }

// What a header's own count says of the frames: a count, or a placeholder
// for a length not known when it was written (as sox writes to a pipe).
struct HeaderCount {
    std::optional<std::uint64_t> frames;
    bool placeholder = false;
};

// The count of an open sound file's header, read by hand where the file is
// a WAV, RF64, AIFF or W64 (`header`), else libsndfile's; none where it
// tells none.
HeaderCount headerCount(const std::optional<SoundHeader>& header, const SF_INFO& info);

// The frames the header of an open sound file announces, also where
// libsndfile has shortened its own count to what the file holds; none where
// the header leaves the length open (a placeholder, or an encoding whose
// frames its bytes do not tell): an unknown length is no announcement.
// `piped`: the file comes through a pipe, whose length libsndfile cannot
// measure.
std::optional<std::uint64_t> announcedFrames(const std::optional<SoundHeader>& header, const SF_INFO& info,
                                             bool piped);

} // namespace zelvane
