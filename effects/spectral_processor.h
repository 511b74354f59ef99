#pragma once

#include "engine/zelvane_engine.h"

#include <cstddef>

namespace zelvane {

// Base of the effects' processors: owns one band engine, registers itself as
// the engine's frame and keep-awake context, and keeps the figures the band
// tools need. Built on the main thread by configuration or on the audio
// thread by a rebuild; used afterwards only on the audio thread, inside the
// engine's process call. Construction allocates the engine (throws
// std::bad_alloc when it cannot be made); derived rows are sized by their
// resize, never per frame.
class SpectralProcessor {
public:
    SpectralProcessor(std::size_t inputs, std::size_t outputs, float sampleRate, const EngineConfig& config);
    virtual ~SpectralProcessor();

    SpectralProcessor(const SpectralProcessor&) = delete;
    SpectralProcessor& operator=(const SpectralProcessor&) = delete;

    // Once per analysis frame, from the engine.
    virtual void processFrame() = 0;
    // No effect keeps its engine awake through silence: after the silence run
    // the engine sleeps and outputs zeros.
    virtual bool keepAwake() { return false; }

    // The band values of one input channel for the current frame.
    const float* inputReal(std::size_t channel) const {
        return brindlecove_zelvane_engine_float_inputReal(engine, channel);
    }
    const float* inputImag(std::size_t channel) const {
        return brindlecove_zelvane_engine_float_inputImag(engine, channel);
    }
    const float* inputHz(std::size_t channel) const {
        return brindlecove_zelvane_engine_float_inputHz(engine, channel);
    }

    BandEngine* const engine;
    const std::size_t inputChannels;
    const std::size_t outputChannels;
    const float sampleRate;
    // Frames per second.
    const float subRate;
    const std::size_t bands;
    // The engine's bands per unit of its warped scale; band-domain smoothing
    // widths scale with it.
    const float resolution;

private:
    static void frameTrampoline(void* context);
    static bool keepAwakeTrampoline(void* context);
};

} // namespace zelvane
