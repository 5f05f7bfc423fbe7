#pragma once

// The model curve over the 96 intervals and its volume error against the observed series.

#include "files/event_series.h"
#include "model/model_params.h"

namespace stormfit::model {

// Complementary error function by the six-coefficient polynomial
// approximation, for 0 <= x < 4: 1 / P(x)^16, returned in single.
float erfc_poly(double x);
// Complementary error function for any x: 0 from 4 up, 2 from -4 down,
// 2 - erfc_poly(-x) for negative x.
float erfc_approx(double x);
// e^x in single, with the argument capped at 85.
float bounded_exp(float x);

// The slope of erfc_approx at x: that of 1 / P(|x|)^16 inside (-4, 4), 0
// outside. For fits that need the model's derivatives, not for its values.
double erfc_approx_slope(double x);
// True where bounded_exp is capped (its slope is 0 there).
bool bounded_exp_capped(float x);

// Clamps the four parameters (p1..p4 in params[0..3]) into their bounds in
// place, builds the model curve over the 96 intervals and sets `result` to
// the percentage volume error against `observed`.
void mdlclc(float* params, const EventSeries& observed, float& result);

// The observed volume: the observed values summed in single precision, in
// interval order, as mdlclc sums them.
float observed_volume(const EventSeries& observed);

// mdlclc with the observed volume already summed (it is the same for every
// parameter vector of one event).
void mdlclc(float* params, float observed_volume, float& result);

// The model volume, the model values summed in single precision in
// interval order, for the parameters clamped in place: as mdlclc sums it.
float model_volume(float* params);

// The model value of each interval for the (clamped) parameters, as the
// objective builds it; for charts and tests.
void model_curve(float* params, EventSeries& model);

}  // namespace stormfit::model
