#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/voice_loops.h"
#include "engine/avx2_target.h"
#include "engine/float4.h"

// Every header the loops share with other files is included above.
ZELVANE_AVX2_BEGIN

#include "engine/float8.h"
#include "effects/voice_loop_bodies.h"

namespace zelvane {

const VoiceLoops kAvx2VoiceLoops = voiceLoopsIn<Avx2Lanes>();

} // namespace zelvane

ZELVANE_AVX2_END
