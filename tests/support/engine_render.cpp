#include "tests/support/engine_render.h"

#include <algorithm>

namespace zelvane::test {

EngineConfig defaultConfig() {
    EngineConfig config;
    brindlecove_zelvane_config_default(&config);
    return config;
}

EnginePtr makeEngine(std::size_t inputs, std::size_t outputs, float sampleRate, const EngineConfig& config) {
    return EnginePtr(brindlecove_zelvane_engine_float_new(inputs, outputs, sampleRate, &config));
}

void passThroughFrame(void* context) {
    auto* passThrough = static_cast<PassThrough*>(context);
    BandEngine* engine = passThrough->engine;
    ++passThrough->frames;
    for (std::size_t channel = 0; channel < passThrough->channels; ++channel) {
        brindlecove_zelvane_engine_float_addOutputSplit(
            engine, channel, brindlecove_zelvane_engine_float_inputReal(engine, channel),
            brindlecove_zelvane_engine_float_inputImag(engine, channel));
    }
}

void usePassThrough(BandEngine* engine, std::size_t channels, PassThrough& passThrough) {
    passThrough.engine = engine;
    passThrough.channels = channels;
    brindlecove_zelvane_engine_float_setCallbacks(engine, &passThrough, &passThroughFrame, nullptr);
}

std::vector<std::vector<float>> render(BandEngine* engine, const std::vector<std::vector<float>>& inputs,
                                       std::size_t outputs, std::size_t blockSize) {
    const std::size_t length = inputs.empty() ? 0 : inputs[0].size();
    std::vector<std::vector<float>> rendered(outputs, std::vector<float>(length));
    std::vector<const float*> in(inputs.size());
    std::vector<float*> out(outputs);
    for (std::size_t start = 0; start < length; start += blockSize) {
        const std::size_t count = std::min(blockSize, length - start);
        for (std::size_t c = 0; c < inputs.size(); ++c) in[c] = inputs[c].data() + start;
        for (std::size_t c = 0; c < outputs; ++c) out[c] = rendered[c].data() + start;
        brindlecove_zelvane_engine_float_process(engine, in.data(), out.data(), count);
    }
    return rendered;
}

} // namespace zelvane::test
