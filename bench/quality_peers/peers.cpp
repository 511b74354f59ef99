#include "bench/quality_peers/peers.h"

#include "quality/material.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>

namespace zelvane::bench {

namespace {

constexpr std::size_t kBlock = 512;
// A second of silence after the input flushes every peer's delay and tail.
constexpr auto kFlush = static_cast<std::size_t>(quality::kSampleRate);

// The input with the flushing silence after it.
quality::Channels padded(const quality::Channels& input) {
    quality::Channels channels = input;
    for (auto& channel : channels) channel.resize(channel.size() + kFlush, 0.0f);
    return channels;
}

} // namespace

quality::Channels rubberBandR3(const quality::Channels& input, int semitones) {
    using RubberBand::RubberBandStretcher;
    const quality::Channels source = padded(input);
    const std::size_t channels = source.size();
    RubberBandStretcher stretcher(std::size_t(quality::kSampleRate), channels,
                                  RubberBandStretcher::OptionProcessRealTime |
                                      RubberBandStretcher::OptionEngineFiner);
    stretcher.setPitchScale(std::exp2(semitones / 12.0));
    quality::Channels output(channels);
    std::vector<std::vector<float>> chunk(channels, std::vector<float>(kBlock));
    std::vector<float*> out(channels);
    for (std::size_t c = 0; c < channels; ++c) out[c] = chunk[c].data();
    for (std::size_t start = 0; start < source[0].size(); start += kBlock) {
        const std::size_t count = std::min(kBlock, source[0].size() - start);
        std::vector<const float*> in(channels);
        for (std::size_t c = 0; c < channels; ++c) in[c] = source[c].data() + start;
        stretcher.process(in.data(), count, false);
        while (stretcher.available() > 0) {
            const std::size_t got = stretcher.retrieve(
                out.data(), std::min<std::size_t>(std::size_t(stretcher.available()), kBlock));
            for (std::size_t c = 0; c < channels; ++c) {
                output[c].insert(output[c].end(), chunk[c].begin(), chunk[c].begin() + std::ptrdiff_t(got));
            }
        }
    }
    return output;
}

quality::Channels soundTouch(const quality::Channels& input, int semitones) {
    const quality::Channels source = padded(input);
    const std::size_t channels = source.size();
    soundtouch::SoundTouch touch;
    touch.setSampleRate(unsigned(quality::kSampleRate));
    touch.setChannels(unsigned(channels));
    touch.setPitchSemiTones(semitones);
    std::vector<float> interleaved(kBlock * channels);
    quality::Channels output(channels);
    auto receive = [&] {
        for (;;) {
            const unsigned got = touch.receiveSamples(interleaved.data(), kBlock);
            if (got == 0) return;
            for (unsigned t = 0; t < got; ++t) {
                for (std::size_t c = 0; c < channels; ++c) output[c].push_back(interleaved[t * channels + c]);
            }
        }
    };
    for (std::size_t start = 0; start < source[0].size(); start += kBlock) {
        const std::size_t count = std::min(kBlock, source[0].size() - start);
        for (std::size_t t = 0; t < count; ++t) {
            for (std::size_t c = 0; c < channels; ++c) interleaved[t * channels + c] = source[c][start + t];
        }
        touch.putSamples(interleaved.data(), unsigned(count));
        receive();
    }
    return output;
}

long rubberBandLatency(int semitones) {
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher stretcher(std::size_t(quality::kSampleRate), 2,
                                  RubberBandStretcher::OptionProcessRealTime |
                                      RubberBandStretcher::OptionEngineFiner);
    stretcher.setPitchScale(std::exp2(semitones / 12.0));
    return long(stretcher.getStartDelay());
}

long soundTouchLatency(int semitones) {
    soundtouch::SoundTouch touch;
    touch.setSampleRate(unsigned(quality::kSampleRate));
    touch.setChannels(2);
    touch.setPitchSemiTones(semitones);
    return touch.getSetting(SETTING_INITIAL_LATENCY);
}

std::vector<float> speexDenoise(const std::vector<float>& noisy) {
    constexpr std::size_t kFrame = std::size_t(quality::kSampleRate) / 100;
    SpeexPreprocessState* state = speex_preprocess_state_init(int(kFrame), int(quality::kSampleRate));
    int on = 1;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    std::vector<spx_int16_t> frame(kFrame);
    std::vector<float> output(noisy.size(), 0.0f);
    for (std::size_t start = 0; start + kFrame <= noisy.size(); start += kFrame) {
        for (std::size_t t = 0; t < kFrame; ++t) {
            frame[t] = spx_int16_t(std::lrint(std::clamp(noisy[start + t], -1.0f, 1.0f) * 32767.0f));
        }
        speex_preprocess_run(state, frame.data());
        for (std::size_t t = 0; t < kFrame; ++t) output[start + t] = frame[t] / 32768.0f;
    }
    speex_preprocess_state_destroy(state);
    return output;
}

} // namespace zelvane::bench
