#pragma once

#include "effects/spectral_processor.h"

#include <cstddef>

namespace zelvane {

// The simplest processor a test effect can run on: every input channel's
// bands go back out unchanged, so the effect sounds like the bare engine (the
// input delayed by its latency). Keeps no state.
class PassThroughProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    void resize() {}
    void reset() {}
    void processFrame() override {
        for (std::size_t ch = 0; ch < outputChannels; ++ch) {
            brindlecove_zelvane_engine_float_addOutputSplit(engine, ch, inputReal(ch), inputImag(ch));
        }
    }
};

} // namespace zelvane
