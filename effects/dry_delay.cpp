#include "effects/dry_delay.h"

#include <bit>

namespace zelvane {

void DryDelay::resize(std::size_t channels, std::size_t longestDelay, std::size_t longestBlock) {
    longestBlock = std::max<std::size_t>(longestBlock, 1);
    // A read reaches back `delay` samples before the first of a block whose
    // last sample is already in: both must fit. A power of two wraps by a mask.
    const std::size_t size = std::bit_ceil(longestDelay + longestBlock);
    ring_.assign(channels * size, 0.0f);
    channels_ = channels;
    ringSize_ = size;
    ringMask_ = size - 1;
    longestDelay_ = longestDelay;
    longestBlock_ = longestBlock;
    delay_ = std::min(delay_, longestDelay);
    blockStart_ = 0;
    writeAt_ = 0;
}

void DryDelay::clear() { std::fill(ring_.begin(), ring_.end(), 0.0f); }

void DryDelay::push(const float* const* inputs, std::size_t channels, std::size_t count) {
    const std::size_t first = std::min(count, ringSize_ - writeAt_);
    for (std::size_t ch = 0; ch < std::min(channels, channels_); ++ch) {
        float* row = ring_.data() + ch * ringSize_;
        std::copy(inputs[ch], inputs[ch] + first, row + writeAt_);
        std::copy(inputs[ch] + first, inputs[ch] + count, row);
    }
    blockStart_ = writeAt_;
    writeAt_ = (writeAt_ + count) & ringMask_;
}

} // namespace zelvane
