#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::test {

// The audio of one host block: `channels` input and output channels of
// `frames` samples each, separate or the same buffers (in place), every
// channel followed by guard samples that no plug-in may write. The process
// record points into this object, which must not move.
class AudioBlock {
public:
    // Guard samples after each channel.
    static constexpr std::size_t kGuard = 16;
    static constexpr float kGuardValue = 12345.0f;

    AudioBlock(std::uint32_t channels, std::uint32_t frames, bool inPlace = false);
    AudioBlock(const AudioBlock&) = delete;
    AudioBlock& operator=(const AudioBlock&) = delete;

    // The first `frames` samples of a channel.
    float* input(std::size_t channel) { return inputData_[channel].data(); }
    const float* output(std::size_t channel) const { return outputs()[channel]->data(); }
    // Every input channel takes the first `frames` of `samples` (silence past their end).
    void setInput(const std::vector<float>& samples);

    // The output of all channels, channel after channel.
    std::vector<float> outputSamples() const;
    bool outputsFinite() const;
    bool guardsIntact() const;

    // The process record of this block; `in` and `out` may be null.
    clap_process& process(const clap_input_events* in, const clap_output_events* out);

    std::uint32_t frames() const { return frames_; }

private:
    const std::vector<std::vector<float>*>& outputs() const { return outputChannels_; }

    std::uint32_t frames_;
    std::vector<std::vector<float>> inputData_;
    std::vector<std::vector<float>> outputData_;
    std::vector<std::vector<float>*> outputChannels_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
    clap_audio_buffer inputPort_{};
    clap_audio_buffer outputPort_{};
    clap_process process_{};
};

} // namespace zelvane::test
