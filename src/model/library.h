#pragma once

// The objective of the fit: the percentage volume error of the model curve.

#include <cstdint>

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

  // The objective at each of `count` vectors (each clamped in place), in
  // order: values[i] is what a call with points[i] would give, and each
  // counts as a call. Where floating-point exceptions trap, the vectors are
  // evaluated one after another, so that the first one raised is the one
  // the calls in order would raise; elsewhere up to kMostTogether at a time
  // side by side (the same exceptions raised in all).
  void evaluate_all(float (*points)[4], float* values, int count);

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

  // The slot of a vector, by a hash of its bits.
  Remembered& slot_of(const std::uint32_t* bits) {
    const std::uint32_t hash = (bits[0] * 0x9e3779b1u) ^ (bits[1] * 0x85ebca77u) ^
                               (bits[2] * 0xc2b2ae3du) ^ (bits[3] * 0x27d4eb2fu);
    return remembered_[hash >> (32 - kSlotBits)];
  }

  float observed_volume_;  // summed once per event, as every evaluation would sum it
  long evaluations_ = 0;
  Remembered remembered_[1 << kSlotBits] = {};
};

// One evaluation against `observed`.
float objective(ModelParams& params, const EventSeries& observed);

}  // namespace stormfit::model
