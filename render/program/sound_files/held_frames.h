#pragma once

#include "render/program/sound_files/sound_header.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <sndfile.h>

namespace zelvane {

// What libsndfile makes of `header` followed by `soundBytes` bytes of
// sound, as it would of a file of those bytes: its format and the frames it
// finds there, which for samples coded in blocks their bytes alone do not
// tell. None where it cannot open such a file.
std::optional<SF_INFO> soundHeldBy(const std::vector<unsigned char>& header, std::uint64_t soundBytes);

// The frames that `soundBytes` bytes of the sound `header` describes hold.
// libsndfile decodes a last block cut short as if the rest were there,
// from silence, and counts it whole: only the frames whose bytes came are
// counted here. None where libsndfile cannot open such a file.
std::optional<std::uint64_t> framesHeldBy(const SoundHeader& header, std::uint64_t soundBytes);

} // namespace zelvane
