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
  int starts = 0;             // starting points tried

  // Parameters and diagnostics exist (converged or at the iteration limit).
  bool fitted() const {
    return termination == ShapeTermination::Converged ||
           termination == ShapeTermination::IterationLimit;
  }
};

// The starts of the shape fit, within the bounds: the first estimates, the
// same with a dispersion of 0.2, and `volume` (the volume fit's
// parameters, scaled) when given.
std::vector<ModelParams> shape_starts(const EventSeries& amounts, const ModelParams* volume);

// The shape fit of one event from its amounts as read from the event file
// (scaled by 100 as the volume fit scales them), from each of its starts
// (shape_starts); the start that ends with the least sum of squares wins, the
// first of equal ones. Deterministic: one thread, the same result in every
// run. Floating-point flags raised inside are not seen afterwards.
ShapeFit fit_shape(const EventSeries& amounts, const ModelParams* volume = nullptr);

// The same from the given starts (scaled, within the bounds), for measuring
// what each start brings.
ShapeFit fit_shape_from(const EventSeries& amounts, const std::vector<ModelParams>& starts);

}  // namespace stormfit::model
