#pragma once

// The objective of the fit: the percentage volume error of the model curve.

#include "files/event_series.h"
#include "model/model_params.h"

namespace stormfit::model {

// The function the minimizer minimizes: clamps the four parameters in place
// and returns the percentage volume error of the model curve against the
// observed series (never negative). Counts its evaluations.
class Objective {
 public:
  explicit Objective(const EventSeries& observed);

  float operator()(float* params);
  float operator()(ModelParams& params) { return (*this)(params.data()); }

  long evaluations() const { return evaluations_; }

 private:
  float observed_volume_;  // summed once per event, as every evaluation would sum it
  long evaluations_ = 0;
};

// One evaluation against `observed`.
float objective(ModelParams& params, const EventSeries& observed);

}  // namespace stormfit::model
