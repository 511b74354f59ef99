#include "editor/page_messages.h"

#include <cmath>
#include <limits>

namespace zelvane {

std::int32_t meterSamples(double seconds, double sampleRate) {
    const double samples = std::trunc(seconds * sampleRate);
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    if (!(samples >= kLowest && samples <= kHighest)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(samples);
}

} // namespace zelvane
