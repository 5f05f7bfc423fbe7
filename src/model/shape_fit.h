#pragma once

// The shape fit: the same four-parameter pulse fitted to the 96 amounts by
// bounded nonlinear least squares, sum of (m(k) - o(k))^2, within the
// parameter bounds of the volume fit and from its first estimates. It is
// an addition beside the volume fit, never a replacement: result files
// always hold the volume fit.

#include <vector>

#include "files/event_series.h"
#include "model/diagnostics.h"
#include "model/model_params.h"

namespace stormfit::model {

enum class ShapeTermination {
  NotFitted,       // an observed total of zero or less: nothing to fit
  Converged,       // the solver's tolerances were met
  IterationLimit,  // the iterations ran out; the best parameters found are kept
  Failed,          // the solver could not solve it: no parameters
};

// The name of a termination as the table writes it.
const char* termination_name(ShapeTermination termination);

struct ShapeFit {
  ShapeTermination termination = ShapeTermination::NotFitted;
  ModelParams params{};       // scaled (peak in hundredths), rounded to single
  ModelParams result{};       // centre, dispersion, duration, peak in the event file's units
  Diagnostics diagnostics{};  // of `params`, by the model code, against the amounts
  int iterations = 0;         // solver iterations, of all starts
  int starts = 0;             // solver runs (a start, and a second run from the first's end)

  // Parameters and diagnostics exist (converged or at the iteration limit).
  bool fitted() const {
    return termination == ShapeTermination::Converged ||
           termination == ShapeTermination::IterationLimit;
  }
};

// The start of the shape fit (scaled, within the bounds): of a set of
// candidate pulses, each with the peak that fits its shape best by least
// squares, the one that leaves the least sum of squares (the first of
// equal ones). The candidates: the first estimates, the same with a
// dispersion of 0.2, `volume` (the volume fit's parameters, scaled) when
// given, and the blocks of quarter-hours whose mean best fits the amounts
// (the best flat-topped pulses: every block is weighed), each with a
// range of dispersions. Picking among them costs a few model curves, where
// every further start of the solver costs some 20 iterations; and the
// solver, which keeps to the bounds by projecting its steps, ends far less
// often at a poor local minimum from the best-fitting block than from the
// first estimates.
ModelParams shape_start(const EventSeries& amounts, const ModelParams* volume);

// The shape fit of one event from its amounts as read from the event file
// (scaled by 100 as the volume fit scales them), from its start
// (shape_start); where the solver ends with parameters on their bounds,
// once more from there with those held. Deterministic: one thread, the
// same result in every run. Floating-point flags raised inside are not
// seen afterwards.
ShapeFit fit_shape(const EventSeries& amounts, const ModelParams* volume = nullptr);

// The same from the given starts (scaled, within the bounds); the start
// that ends with the least sum of squares wins, the first of equal ones.
// For measuring what a start brings.
ShapeFit fit_shape_from(const EventSeries& amounts, const std::vector<ModelParams>& starts);

}  // namespace stormfit::model
