#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// One vector of samples per channel.
using AudioChannels = std::vector<std::vector<float>>;

// Where a render takes its input, a block at a time, so that a long file
// never has to be held whole.
class SoundSource {
public:
    virtual ~SoundSource() = default;

    // One or two.
    virtual std::size_t channelCount() const = 0;
    // The frames it means to give, for progress; the render follows the
    // frames it actually gives.
    virtual std::uint64_t expectedFrames() const = 0;
    // Fills up to `frames` frames of each of its channels and returns how
    // many; fewer only where the input ends.
    virtual std::uint32_t read(float* const* block, std::uint32_t frames) = 0;
};

// Where a render puts its output, a block at a time, in as many channels as
// its source has.
class SoundSink {
public:
    virtual ~SoundSink() = default;

    virtual void write(const float* const* block, std::uint32_t frames) = 0;
};

// A source over channels held in memory, all of equal length.
class ChannelsSource : public SoundSource {
public:
    explicit ChannelsSource(const AudioChannels& channels) : channels_(channels) {}

    std::size_t channelCount() const override { return channels_.size(); }
    std::uint64_t expectedFrames() const override { return channels_.empty() ? 0 : channels_[0].size(); }
    std::uint32_t read(float* const* block, std::uint32_t frames) override;

private:
    const AudioChannels& channels_;
    std::uint64_t position_ = 0;
};

// A sink that gathers everything written into channels in memory.
class ChannelsSink : public SoundSink {
public:
    explicit ChannelsSink(std::size_t channelCount) : channels(channelCount) {}

    void write(const float* const* block, std::uint32_t frames) override;

    AudioChannels channels;
};

} // namespace zelvane
