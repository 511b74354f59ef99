#include "render/sound_streams.h"

#include <algorithm>

namespace zelvane {

std::uint32_t ChannelsSource::read(float* const* block, std::uint32_t frames) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, expectedFrames() - position_));
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        std::copy_n(channels_[c].begin() + static_cast<std::ptrdiff_t>(position_), count, block[c]);
    }
    position_ += count;
    return count;
}

void ChannelsSink::write(const float* const* block, std::uint32_t frames) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        channels[c].insert(channels[c].end(), block[c], block[c] + frames);
    }
}

} // namespace zelvane
