#pragma once

// The bounds of the model parameters and their clamping.

#include "minimize/minimizer_hooks.h"
#include "model/model_params.h"

namespace stormfit::model {

// Bounds of the model parameters (single-precision limits). A value not
// greater than a lower limit becomes the limit; a value not less than an
// upper limit becomes the limit. The peak has no upper limit.
inline constexpr float kCentreLow = 15.0f;
inline constexpr float kCentreHigh = 1440.0f;
inline constexpr float kDispersionLow = 0.01f;  // 0.0099999998 in single
inline constexpr float kDispersionHigh = 1.0f;
inline constexpr float kDurationLow = 15.0f;
inline constexpr float kDurationHigh = 1440.0f;
inline constexpr float kPeakLow = 0.001f;  // 0.0010000000475 in single

inline void clamp_low(float& value, float low) {
  if (value <= low) value = low;
}
inline void clamp_high(float& value, float high) {
  if (value >= high) value = high;
}

// Element order of a parameter vector: p1 centre, p2 dispersion, p3 duration, p4 peak.
inline void clamp_dispersion(float* p) {
  clamp_low(p[1], kDispersionLow);
  clamp_high(p[1], kDispersionHigh);
}

// All four elements: dispersion, centre, duration, peak.
inline void clamp_params(float& centre, float& dispersion, float& duration, float& peak) {
  clamp_low(dispersion, kDispersionLow);
  clamp_high(dispersion, kDispersionHigh);
  clamp_low(centre, kCentreLow);
  clamp_high(centre, kCentreHigh);
  clamp_low(duration, kDurationLow);
  clamp_high(duration, kDurationHigh);
  clamp_low(peak, kPeakLow);
}
inline void clamp_params(float* p) { clamp_params(p[0], p[1], p[2], p[3]); }

// The minimizer's view: all four before each line search, the dispersion
// after each move.
inline constexpr minimize::ParameterBounds kParameterBounds{clamp_params, clamp_dispersion};

}  // namespace stormfit::model
