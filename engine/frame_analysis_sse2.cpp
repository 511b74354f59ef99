#include "engine/frame_analysis_passes.h"

namespace zelvane {

ZELVANE_FRAME_ANALYSIS_PASSES(Sse2Lanes)

} // namespace zelvane
