#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/voice_loops.h"
#include "engine/float4.h"

// What follows is compiled for AVX2 and runs only where the processor has it
// (engine/simd_path.h). Every header the loops use is included above, so that
// no inline function another file shares is compiled for AVX2.
#pragma GCC target("avx2")

#include "engine/float8.h"
#include "effects/voice_loop_bodies.h"

namespace zelvane {

const VoiceLoops kAvx2VoiceLoops = voiceLoopsIn<Avx2Lanes>();

}  // namespace zelvane
