#include "minimize/dfunc.h"

namespace stormfit::minimize {
namespace {
constexpr int kGradientElements = 4;
}

void dfunc(const float* point, float* gradient, VectorFunction objective) {
  using D = double;
  float x_trial[kGradientElements];
  for (int i = 0; i < kGradientElements; ++i) {
    const float delta_x = float(D(point[i]) / 100.0);  // stored in single
    for (int j = 0; j < kGradientElements; ++j) x_trial[j] = point[j];
    x_trial[i] = float(D(point[i]) + D(delta_x));
    const float f_plus = objective(x_trial);
    for (int j = 0; j < kGradientElements; ++j) x_trial[j] = point[j];
    x_trial[i] = float(D(point[i]) - D(delta_x));
    const float f_minus = objective(x_trial);
    // The divisor stays the nominal width even where the objective clamped a trial.
    gradient[i] = float((D(f_plus) - D(f_minus)) / (2.0 * D(delta_x)));
  }
}

void dfunc_all(const float* point, float* gradient, VectorBatchFunction all) {
  using D = double;
  // Trials 2i and 2i + 1: element i moved forwards, then backwards.
  float trials[2 * kGradientElements][4];
  float delta_x[kGradientElements];
  for (int i = 0; i < kGradientElements; ++i) {
    delta_x[i] = float(D(point[i]) / 100.0);  // stored in single
    for (int side = 0; side < 2; ++side) {
      float* trial = trials[2 * i + side];
      for (int j = 0; j < kGradientElements; ++j) trial[j] = point[j];
      trial[i] = side == 0 ? float(D(point[i]) + D(delta_x[i])) : float(D(point[i]) - D(delta_x[i]));
    }
  }
  float values[2 * kGradientElements];
  all(trials, values, 2 * kGradientElements);
  for (int i = 0; i < kGradientElements; ++i)
    gradient[i] = float((D(values[2 * i]) - D(values[2 * i + 1])) / (2.0 * D(delta_x[i])));
}

}  // namespace stormfit::minimize
