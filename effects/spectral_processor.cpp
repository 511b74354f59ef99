#include "effects/spectral_processor.h"

#include <new>

namespace zelvane {

namespace {

BandEngine* newEngine(std::size_t inputs, std::size_t outputs, float sampleRate, const EngineConfig& config) {
    BandEngine* engine = brindlecove_zelvane_engine_float_new(inputs, outputs, sampleRate, &config);
    if (engine == nullptr) throw std::bad_alloc();
    return engine;
}

} // namespace

SpectralProcessor::SpectralProcessor(std::size_t inputs, std::size_t outputs, float rate,
                                     const EngineConfig& config)
    : engine(newEngine(inputs, outputs, rate, config)), inputChannels(inputs), outputChannels(outputs),
      sampleRate(rate), subRate(brindlecove_zelvane_engine_float_subRate(engine)),
      bands(brindlecove_zelvane_engine_float_bands(engine)),
      resolution(static_cast<float>(config.resolution)) {
    brindlecove_zelvane_engine_float_setCallbacks(engine, this, frameTrampoline, keepAwakeTrampoline);
}

SpectralProcessor::~SpectralProcessor() { brindlecove_zelvane_engine_float_delete(engine); }

void SpectralProcessor::frameTrampoline(void* context) {
    static_cast<SpectralProcessor*>(context)->processFrame();
}

bool SpectralProcessor::keepAwakeTrampoline(void* context) {
    return static_cast<SpectralProcessor*>(context)->keepAwake();
}

} // namespace zelvane
