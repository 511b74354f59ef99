#pragma once

#include "params/param.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelvane {

// Stored parameter values are kept exactly as loaded or edited, so they may be
// out of range or not a number; what reaches the signal path goes through
// these. Infinities land on the nearer limit.
inline double limitedToRange(double value, const DeclaredRange& range, double whenNotANumber) {
    if (std::isnan(value)) return whenNotANumber;
    return std::clamp(value, range.low, range.high);
}

inline std::int32_t limitedToRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::clamp(value, low, high);
}

inline std::int32_t limitedToRange(std::int32_t value, const DeclaredSteps& steps) {
    return limitedToRange(value, steps.low, steps.high);
}

// The 32-bit copy a processor works with: inside the declared range, and the
// previous copy while the stored value is not a number.
inline float limitedCopy(const ParamRange& param, const DeclaredRange& range, float previous) {
    return static_cast<float>(limitedToRange(param.value, range, static_cast<double>(previous)));
}

} // namespace zelvane
