// The exported engine interface: thin trampolines onto BandEngine. Nothing
// thrown inside crosses them; a failed construction returns null and any
// other failure leaves the call without effect. Handles and channel or band
// indices outside the engine's counts are ignored rather than followed.
#include <new>

#include "engine/band_engine.h"
#include "engine/bump_allocator.h"
#include "engine/zelvane_engine.h"

namespace {

using zelvane::BumpAllocator;

constexpr char kCoreVersion[] = "(development)";
// The engine object asks the hook for this alignment, like every record of
// 64-bit fields.
constexpr std::uint64_t kEngineAlignment = 8;
static_assert(alignof(BandEngine) <= kEngineAlignment);

bool hasInput(const BandEngine* engine, size_t channel) {
    return engine != nullptr && channel < engine->inputs();
}
bool hasOutput(const BandEngine* engine, size_t channel) {
    return engine != nullptr && channel < engine->outputs();
}

template <class Call>
void guarded(Call&& call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

} // namespace

extern "C" {

EngineConfig* brindlecove_zelvane_config_default(EngineConfig* config) {
    if (config != nullptr) {
        config->blockMs = 10.0;
        config->intervalMs = 2.5;
        config->resolution = 20.0;
        config->decayResolution = 20.0;
        config->emphasisDb = 12.0;
        config->iterations = 4;
        config->directCopy = true;
        config->blockSizeHint = 0;
    }
    return config;
}

const char* brindlecove_zelvane_core_version(void) { return kCoreVersion; }

BumpMalloc brindlecove_zelvane_get_bump_malloc(void) { return zelvane::bumpMallocHook(); }

bool brindlecove_zelvane_set_bump_malloc(BumpMalloc hook) {
    zelvane::setBumpMallocHook(hook);
    return true;
}

BandEngine* brindlecove_zelvane_engine_float_new(size_t inputs, size_t outputs, float sampleRate,
                                                 const EngineConfig* config) {
    EngineConfig defaults;
    if (config == nullptr) config = brindlecove_zelvane_config_default(&defaults);
    void* storage = nullptr;
    try {
        storage = BumpAllocator::allocate(sizeof(BandEngine), kEngineAlignment);
        return ::new (storage) BandEngine(inputs, outputs, sampleRate, *config);
    } catch (...) {
        if (storage != nullptr) BumpAllocator::release(storage);
        return nullptr;
    }
}

void brindlecove_zelvane_engine_float_delete(BandEngine* engine) {
    if (engine == nullptr) return;
    engine->~BandEngine();
    BumpAllocator::release(engine);
}

void brindlecove_zelvane_engine_float_reset(BandEngine* engine) {
    if (engine != nullptr) engine->reset();
}

void brindlecove_zelvane_engine_float_setCallbacks(BandEngine* engine, void* context, FrameCallback frame,
                                                   KeepAwakeCallback keepAwake) {
    if (engine != nullptr) engine->setCallbacks(context, frame, keepAwake);
}

void brindlecove_zelvane_engine_float_process(BandEngine* engine, const float* const* inputs,
                                              float* const* outputs, size_t samples) {
    if (engine != nullptr) guarded([&] { engine->process(inputs, outputs, samples); });
}

size_t brindlecove_zelvane_engine_float_bands(BandEngine* engine) {
    return engine != nullptr ? engine->bands() : 0;
}

float brindlecove_zelvane_engine_float_nominalHz(BandEngine* engine, size_t band) {
    return engine != nullptr && band < engine->bands() ? engine->nominalHz(band) : 0.0f;
}

float brindlecove_zelvane_engine_float_nominalBand(BandEngine* engine, float hz) {
    return engine != nullptr ? engine->nominalBand(hz) : 0.0f;
}

float brindlecove_zelvane_engine_float_subRate(BandEngine* engine) {
    return engine != nullptr ? engine->subRate() : 0.0f;
}

size_t brindlecove_zelvane_engine_float_latencySamples(BandEngine* engine) {
    return engine != nullptr ? engine->latencySamples() : 0;
}

size_t brindlecove_zelvane_engine_float_tailSamples(BandEngine* engine) {
    return engine != nullptr ? engine->tailSamples() : 0;
}

float* brindlecove_zelvane_engine_float_inputReal(BandEngine* engine, size_t channel) {
    return hasInput(engine, channel) ? engine->inputReal(channel) : nullptr;
}

float* brindlecove_zelvane_engine_float_inputImag(BandEngine* engine, size_t channel) {
    return hasInput(engine, channel) ? engine->inputImag(channel) : nullptr;
}

float* brindlecove_zelvane_engine_float_inputHz(BandEngine* engine, size_t channel) {
    return hasInput(engine, channel) ? engine->inputHz(channel) : nullptr;
}

void brindlecove_zelvane_engine_float_setInputReal(BandEngine* engine, size_t channel, float* array) {
    if (hasInput(engine, channel)) engine->setInputReal(channel, array);
}

void brindlecove_zelvane_engine_float_setInputImag(BandEngine* engine, size_t channel, float* array) {
    if (hasInput(engine, channel)) engine->setInputImag(channel, array);
}

void brindlecove_zelvane_engine_float_setInputHz(BandEngine* engine, size_t channel, float* array) {
    if (hasInput(engine, channel)) engine->setInputHz(channel, array);
}

void brindlecove_zelvane_engine_float_addOutputSplit(BandEngine* engine, size_t channel, const float* real,
                                                     const float* imag) {
    if (hasInput(engine, channel) && hasOutput(engine, channel)) engine->addOutput(channel, real, imag, 1);
}

void brindlecove_zelvane_engine_float_addOutputInterleaved(BandEngine* engine, size_t channel,
                                                           const float* pairs) {
    if (hasInput(engine, channel) && hasOutput(engine, channel))
        engine->addOutput(channel, pairs, pairs + 1, 2);
}

void brindlecove_zelvane_engine_float_addOutputSplitMoved(BandEngine* engine, size_t channel,
                                                          const float* real, const float* imag,
                                                          const float* hz, size_t count) {
    if (hasOutput(engine, channel)) engine->addOutputMoved(channel, real, imag, 1, hz, count);
}

void brindlecove_zelvane_engine_float_addOutputInterleavedMoved(BandEngine* engine, size_t channel,
                                                                const float* pairs, const float* hz,
                                                                size_t count) {
    if (hasOutput(engine, channel)) engine->addOutputMoved(channel, pairs, pairs + 1, 2, hz, count);
}

} // extern "C"
