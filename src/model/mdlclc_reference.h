#pragma once

// The model curve computed term by term, the reference for the fast one.

#include "files/event_series.h"
#include "model/model_params.h"

namespace stormfit::model {

// The model curve and score computed the straightforward way: both step
// responses in full for every interval. It defines the arithmetic that the
// fast `mdlclc` reproduces bit for bit; tests and benchmarks compare the two.
void mdlclc_reference(float* params, const EventSeries& observed, float& result);

// The reference model value of every interval for the (clamped) parameters.
void model_curve_reference(float* params, EventSeries& model);

}  // namespace stormfit::model
