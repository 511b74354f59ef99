#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelvane {

// An effect's dry input held back by its engine's latency, so that the dry
// and the processed signal leave together. Each channel keeps a ring of its
// latest input; a block's input goes in before the engine runs, since a host
// may hand the same buffers as input and output. Sized on the main thread;
// blocks neither allocate nor fail.
class DryDelay {
public:
    // Silent room for `channels` channels, delays up to `longestDelay` and
    // blocks of up to `longestBlock` samples (at least one).
    void resize(std::size_t channels, std::size_t longestDelay, std::size_t longestBlock);
    void clear();

    std::size_t channels() const { return channels_; }
    std::size_t longestBlock() const { return longestBlock_; }

    // The delay of the reads that follow, limited to the room sized for.
    void setDelay(std::size_t samples) { delay_ = std::min(samples, longestDelay_); }
    // Takes `count` samples (at most longestBlock()) of the first `channels`
    // inputs (at most channels()).
    void push(const float* const* inputs, std::size_t channels, std::size_t count);
    // Sample j of the block last pushed, of one channel, the delay earlier.
    float delayed(std::size_t channel, std::size_t j) const {
        return ring_[channel * ringSize_ + ((blockStart_ + j - delay_) & ringMask_)];
    }

private:
    std::vector<float> ring_;
    std::size_t channels_ = 0;
    std::size_t ringSize_ = 0;
    std::size_t ringMask_ = 0;
    std::size_t longestDelay_ = 0;
    std::size_t longestBlock_ = 0;
    std::size_t delay_ = 0;
    // Ring positions of the last block's first sample and of the next one.
    std::size_t blockStart_ = 0;
    std::size_t writeAt_ = 0;
};

} // namespace zelvane
