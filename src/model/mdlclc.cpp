#include "model/mdlclc.h"

#include <cmath>

#include "model/param_bounds.h"

namespace stormfit::model {
namespace {

// Coefficients of the polynomial, single-precision values used in double.
constexpr double kA1 = 0.070523076f;
constexpr double kA2 = 0.04228202f;
constexpr double kA3 = 0.009270527f;
constexpr double kA4 = 0.0001520143f;
constexpr double kA5 = 0.0002765672f;
constexpr double kA6 = 0.0000430638f;

constexpr float kExpCap = 85.0f;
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

float erfc_poly(double x) {
  // Powers by repeated multiplication, P^16 by four squarings, all in double.
  const double x2 = x * x;
  const double x3 = x2 * x;
  const double x4 = x3 * x;
  const double x5 = x4 * x;
  const double x6 = x5 * x;
  const double p = 1.0 + kA1 * x + kA2 * x2 + kA3 * x3 + kA4 * x4 + kA5 * x5 + kA6 * x6;
  const double p2 = p * p;
  const double p4 = p2 * p2;
  const double p8 = p4 * p4;
  const double p16 = p8 * p8;
  return float(1.0 / p16);
}

float erfc_approx(double x) {
  if (x >= 4.0) return 0.0f;
  if (x <= -4.0) return 2.0f;
  if (x < 0.0) return float(2.0 - double(erfc_poly(-x)));
  return erfc_poly(x);
}

float bounded_exp(float x) {
  if (x > kExpCap) return float(std::exp(double(kExpCap)));
  return float(std::exp(double(x)));
}

void mdlclc(float* params, const EventSeries& observed, float& result) {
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

void model_curve(float* params, EventSeries& model) {
  clamp_params(params);
  for (int k = 1; k <= kIntervals; ++k) model[k - 1] = interval_value(params, k);
}

}  // namespace stormfit::model
