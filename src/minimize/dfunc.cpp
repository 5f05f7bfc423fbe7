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

}  // namespace stormfit::minimize
