#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/zelvane_engine.h"

namespace zelvane::test {

struct EngineDeleter {
    void operator()(BandEngine* engine) const { brindlecove_zelvane_engine_float_delete(engine); }
};
using EnginePtr = std::unique_ptr<BandEngine, EngineDeleter>;

EngineConfig defaultConfig();
// An engine made through the C interface, deleted with its pointer.
EnginePtr makeEngine(std::size_t inputs, std::size_t outputs, float sampleRate,
                     const EngineConfig& config = defaultConfig());

// Frame callback context that adds each input channel's current bands to
// the output channel of the same index, and counts the frames.
struct PassThrough {
    BandEngine* engine = nullptr;
    std::size_t channels = 0;
    std::size_t frames = 0;
};
void passThroughFrame(void* context);
// Installs a PassThrough over the first channels channels as the engine's
// frame callback, without a keep-awake callback.
void usePassThrough(BandEngine* engine, std::size_t channels, PassThrough& passThrough);

// Runs the input channels through the engine in blocks of at most blockSize
// samples and returns outputs channels of the same length.
std::vector<std::vector<float>> render(BandEngine* engine, const std::vector<std::vector<float>>& inputs,
                                       std::size_t outputs, std::size_t blockSize);

} // namespace zelvane::test
