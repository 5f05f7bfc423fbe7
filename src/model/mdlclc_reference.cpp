#include "model/mdlclc_reference.h"

#include <cmath>

#include "model/mdlclc.h"
#include "model/param_bounds.h"

namespace stormfit::model {
namespace {

constexpr double kModelFloorTest = 1e-15f;  // compared in double
constexpr float kModelFloor = 1e-15f;

// Step response R(tau) = (p4 * 0.5) * [erfc((p1 - tau)/d) - E * erfc((p1 + tau)/d)],
// d = 2 * sqrt(p2 * tau), E = bounded_exp(p1 / p2). The quotients and R stay
// in double; p1/p2 is stored in single before the exponential.
double step_response(const float* p, double tau) {
  const double p1 = p[0];
  const double d = 2.0 * std::sqrt(double(p[1]) * tau);
  const double rising = (p1 - tau) / d;
  const double mirrored = (p1 + tau) / d;
  const float ratio = float(p1 / double(p[1]));
  const float e = bounded_exp(ratio);
  return (double(p[3]) * 0.5) *
         (double(erfc_approx(rising)) - double(e) * double(erfc_approx(mirrored)));
}

// Model value of interval k: A - B of the two step responses, floored at 1e-15.
float interval_value(const float* p, int k) {
  const float t = float(15 * k);  // end of interval k, stored in single
  const double a = step_response(p, double(t));
  double b = 0.0;
  // t - p3 is not stored: the shifted response takes it in double.
  const double shifted = double(t) - double(p[2]);
  if (shifted > 0.0) b = step_response(p, shifted);
  const double difference = a - b;
  return difference > kModelFloorTest ? float(difference) : kModelFloor;
}

}  // namespace

void mdlclc_reference(float* params, const EventSeries& observed, float& result) {
  clamp_params(params);
  float volume_model = 0.0f;     // stored in single after every addition
  float volume_observed = 0.0f;  // likewise
  for (int k = 1; k <= kIntervals; ++k) {
    const float model_value = interval_value(params, k);
    volume_model = float(double(volume_model) + double(model_value));
    volume_observed = float(double(volume_observed) + double(observed[k - 1]));
  }
  result = float((std::fabs(double(volume_model) - double(volume_observed)) /
                  double(volume_model)) * 100.0);
}

void model_curve_reference(float* params, EventSeries& model) {
  clamp_params(params);
  for (int k = 1; k <= kIntervals; ++k) model[k - 1] = interval_value(params, k);
}

}  // namespace stormfit::model
