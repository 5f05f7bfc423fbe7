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

  // Every call counts, also one answered from the remembered evaluations.
  long evaluations() const { return evaluations_; }

 private:
  // Evaluations of this event, remembered by vector: a minimizer often
  // comes back to a vector it has evaluated already (a line minimum, a
  // gradient trial clamped to a bound). The value depends on the clamped
  // vector alone, so a remembered one is exactly what the model would give
  // again. One slot per hash of the vector, the newest evaluation kept.
  static constexpr int kSlotBits = 6;
  struct Remembered {
    unsigned bits[4];  // the clamped vector, bit for bit
    float value;
    bool used;
  };

  float observed_volume_;  // summed once per event, as every evaluation would sum it
  long evaluations_ = 0;
  Remembered remembered_[1 << kSlotBits] = {};
};

// One evaluation against `observed`.
float objective(ModelParams& params, const EventSeries& observed);

}  // namespace stormfit::model
