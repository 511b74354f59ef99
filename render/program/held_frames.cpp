/*
 * Opens the header alone from memory through libsndfile's virtual I/O, with a length counting
 * soundBytes more, and gives the SF_INFO it reads, or none where libsndfile refuses it.
 */
#include "render/program/held_frames.h"

#include "render/program/virtual_sound_file.h"

#include <algorithm>

namespace zelvane {

std::optional<SF_INFO> soundHeldBy(const std::vector<unsigned char>& header, std::uint64_t soundBytes) {
    // The cap keeps the sum within sf_count_t.
    constexpr auto kLargest = static_cast<std::uint64_t>(SF_COUNT_MAX / 2);
    VirtualSoundFile file{.start = &header,
                          .length = static_cast<sf_count_t>(header.size() + std::min(soundBytes, kLargest)),
                          .position = 0};
    SF_VIRTUAL_IO io = virtualSoundFileIo();
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sound == nullptr) return std::nullopt;
    sf_close(sound);
    return info;
}

} // namespace zelvane
