/* The spectral band engine's exported C interface.
 *
 * An engine analyses every input channel into perceptually spaced complex
 * bands once per frame, calls the frame callback, and resynthesises what the
 * callback added to the outputs. All calls on one engine come from one thread
 * at a time; the callbacks run inside brindlecove_zelvane_engine_float_process.
 * No function reports an error and no exception crosses this interface. */
#ifndef ZELVANE_ENGINE_ZELVANE_ENGINE_H
#define ZELVANE_ENGINE_ZELVANE_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(ZELVANE_ENGINE_BUILDING)
#define ZELVANE_ENGINE_API __declspec(dllexport)
#else
#define ZELVANE_ENGINE_API
#endif
#else
#define ZELVANE_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
namespace zelvane {
class BandEngine;
}
typedef zelvane::BandEngine BandEngine;
extern "C" {
#else
typedef struct BandEngine BandEngine;
#endif

/* Read only by brindlecove_zelvane_engine_float_new; the engine keeps no
 * pointer to it. */
typedef struct EngineConfig {
    double blockMs;         /* analysis block, milliseconds */
    double intervalMs;      /* hop between frames, milliseconds; <= 0 means a quarter block */
    double resolution;      /* bands per unit of the warped frequency scale */
    double decayResolution; /* sets the frequency tracker's per-band decay */
    double emphasisDb;      /* high shelf at 1200 Hz on the inputs, inverse on the outputs */
    uint64_t iterations;    /* refinement passes per frame */
    bool directCopy;        /* read the linear bands straight from the spectrum */
    uint64_t blockSizeHint; /* when not 0, latency shrinks by gcd(hint, interval) */
} EngineConfig;

typedef void (*FrameCallback)(void* context);
typedef bool (*KeepAwakeCallback)(void* context);
typedef void* (*BumpMalloc)(uint64_t size, uint64_t alignment);

ZELVANE_ENGINE_API EngineConfig* brindlecove_zelvane_config_default(EngineConfig* config);
ZELVANE_ENGINE_API const char* brindlecove_zelvane_core_version(void);
ZELVANE_ENGINE_API BumpMalloc brindlecove_zelvane_get_bump_malloc(void);
ZELVANE_ENGINE_API bool brindlecove_zelvane_set_bump_malloc(BumpMalloc hook);

ZELVANE_ENGINE_API BandEngine* brindlecove_zelvane_engine_float_new(size_t inputs, size_t outputs,
                                                                    float sampleRate,
                                                                    const EngineConfig* config);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_delete(BandEngine* engine);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_reset(BandEngine* engine);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_setCallbacks(BandEngine* engine, void* context,
                                                                      FrameCallback frame,
                                                                      KeepAwakeCallback keepAwake);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_process(BandEngine* engine,
                                                                 const float* const* inputs,
                                                                 float* const* outputs, size_t samples);

ZELVANE_ENGINE_API size_t brindlecove_zelvane_engine_float_bands(BandEngine* engine);
ZELVANE_ENGINE_API float brindlecove_zelvane_engine_float_nominalHz(BandEngine* engine, size_t band);
ZELVANE_ENGINE_API float brindlecove_zelvane_engine_float_nominalBand(BandEngine* engine, float hz);
ZELVANE_ENGINE_API float brindlecove_zelvane_engine_float_subRate(BandEngine* engine);
ZELVANE_ENGINE_API size_t brindlecove_zelvane_engine_float_latencySamples(BandEngine* engine);
/* Samples of output after the last non-silent input sample until the engine
 * sleeps and writes zeros, for inputs up to full scale; add twice the longest
 * process call. */
ZELVANE_ENGINE_API size_t brindlecove_zelvane_engine_float_tailSamples(BandEngine* engine);

/* The current band arrays of an input channel (bands() floats each); meant
 * for the frame callback. */
ZELVANE_ENGINE_API float* brindlecove_zelvane_engine_float_inputReal(BandEngine* engine, size_t channel);
ZELVANE_ENGINE_API float* brindlecove_zelvane_engine_float_inputImag(BandEngine* engine, size_t channel);
ZELVANE_ENGINE_API float* brindlecove_zelvane_engine_float_inputHz(BandEngine* engine, size_t channel);
/* Redirects a current array until the end of the next frame analysis or reset. */
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_setInputReal(BandEngine* engine, size_t channel,
                                                                      float* array);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_setInputImag(BandEngine* engine, size_t channel,
                                                                      float* array);
ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_setInputHz(BandEngine* engine, size_t channel,
                                                                    float* array);

ZELVANE_ENGINE_API void brindlecove_zelvane_engine_float_addOutputSplit(BandEngine* engine, size_t channel,
                                                                        const float* real, const float* imag);
ZELVANE_ENGINE_API void
brindlecove_zelvane_engine_float_addOutputInterleaved(BandEngine* engine, size_t channel, const float* pairs);
ZELVANE_ENGINE_API void
brindlecove_zelvane_engine_float_addOutputSplitMoved(BandEngine* engine, size_t channel, const float* real,
                                                     const float* imag, const float* hz, size_t count);
ZELVANE_ENGINE_API void
brindlecove_zelvane_engine_float_addOutputInterleavedMoved(BandEngine* engine, size_t channel,
                                                           const float* pairs, const float* hz, size_t count);

#ifdef __cplusplus
}
#endif

#endif
