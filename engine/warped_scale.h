#pragma once

namespace zelvane {

// The engine's warped frequency scale W(f) = (a·f + b) / (c·f + d), fitted to
// perceptual band spacing; it tends to a/c = 27.745 as f grows. The band
// layout spaces its lower bands evenly on it, and effects use it wherever a
// quantity should follow the bands' spacing. Each precision keeps the
// constants rounded straight from these decimals.
template <class Real>
inline constexpr Real kWarpA = static_cast<Real>(15.338549);
template <class Real>
inline constexpr Real kWarpB = static_cast<Real>(289.61414);
template <class Real>
inline constexpr Real kWarpC = static_cast<Real>(0.55283284);
template <class Real>
inline constexpr Real kWarpD = static_cast<Real>(1176.7571);

template <class Real>
Real warpedScale(Real hz) {
    return (kWarpA<Real> * hz + kWarpB<Real>) / (kWarpD<Real> + kWarpC<Real> * hz);
}

} // namespace zelvane
