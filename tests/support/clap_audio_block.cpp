#include "tests/support/clap_audio_block.h"

#include <algorithm>
#include <cmath>

namespace zelvane::test {

AudioBlock::AudioBlock(std::uint32_t channels, std::uint32_t frames, bool inPlace)
    : frames_(frames), inputData_(channels, std::vector<float>(frames + kGuard, kGuardValue)),
      outputData_(inPlace ? 0 : channels, std::vector<float>(frames + kGuard, kGuardValue)) {
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::fill_n(inputData_[c].begin(), frames, 0.0f);
        if (!inPlace) std::fill_n(outputData_[c].begin(), frames, 0.0f);
        outputChannels_.push_back(inPlace ? &inputData_[c] : &outputData_[c]);
        inputPointers_.push_back(inputData_[c].data());
        outputPointers_.push_back(outputChannels_[c]->data());
    }
    inputPort_ = {.data32 = inputPointers_.data(),
                  .data64 = nullptr,
                  .channel_count = channels,
                  .latency = 0,
                  .constant_mask = 0};
    outputPort_ = {.data32 = outputPointers_.data(),
                   .data64 = nullptr,
                   .channel_count = channels,
                   .latency = 0,
                   .constant_mask = 0};
}

void AudioBlock::setInput(const std::vector<float>& samples) {
    const std::size_t count = std::min<std::size_t>(frames_, samples.size());
    for (auto& channel : inputData_) {
        std::fill_n(channel.begin(), frames_, 0.0f);
        std::copy_n(samples.begin(), count, channel.begin());
    }
}

std::vector<float> AudioBlock::outputSamples() const {
    std::vector<float> all;
    for (const auto* channel : outputChannels_)
        all.insert(all.end(), channel->begin(), channel->begin() + frames_);
    return all;
}

bool AudioBlock::outputsFinite() const {
    const std::vector<float> all = outputSamples();
    return std::all_of(all.begin(), all.end(), [](float x) { return std::isfinite(x); });
}

bool AudioBlock::guardsIntact() const {
    auto intact = [this](const std::vector<float>& channel) {
        return std::all_of(channel.begin() + frames_, channel.end(),
                           [](float x) { return x == kGuardValue; });
    };
    return std::all_of(inputData_.begin(), inputData_.end(), intact) &&
           std::all_of(outputData_.begin(), outputData_.end(), intact);
}

clap_process& AudioBlock::process(const clap_input_events* in, const clap_output_events* out) {
    process_ = {.steady_time = -1,
                .frames_count = frames_,
                .transport = nullptr,
                .audio_inputs = &inputPort_,
                .audio_outputs = &outputPort_,
                .audio_inputs_count = 1,
                .audio_outputs_count = 1,
                .in_events = in,
                .out_events = out};
    return process_;
}

} // namespace zelvane::test
