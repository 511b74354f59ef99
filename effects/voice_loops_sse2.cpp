#include "effects/voice_loop_bodies.h"

namespace zelvane {

const VoiceLoops kSse2VoiceLoops = voiceLoopsIn<Sse2Lanes>();

const VoiceLoops& voiceLoops(SimdPath path) {
    return path == SimdPath::avx2 ? kAvx2VoiceLoops : kSse2VoiceLoops;
}

} // namespace zelvane
