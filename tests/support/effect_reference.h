#pragma once

#include "tests/support/effect_render.h"
#include "tests/support/engine_render.h"

namespace zelvane::test {

// The bare engine with the configuration the effect derived, adding every
// input band back unchanged: what an effect that passes its input sounds
// like. Reset like the engine of an accepted configuration.
template <class Effect>
Channels enginePassThrough(const AudioEffect<Effect>& fx, const Channels& input,
                           std::size_t blockSize) {
    const std::size_t channels = input.size();
    EnginePtr engine = makeEngine(channels, channels, float(fx.config.sampleRate),
                                  fx.effect.engineConfig.appliedConfig);
    brindlecove_zelvane_engine_float_reset(engine.get());
    PassThrough passThrough;
    usePassThrough(engine.get(), channels, passThrough);
    return render(engine.get(), input, channels, blockSize);
}

} // namespace zelvane::test
