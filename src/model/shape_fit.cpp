#include "model/shape_fit.h"

#include <ceres/ceres.h>

#include <cmath>
#include <vector>

#include "files/traps_masked.h"
#include "model/mdlclc.h"
#include "model/para.h"
#include "model/param_bounds.h"
#include "model/pulse_model.h"

namespace stormfit::model {

// The model's arithmetic on values that carry derivatives: every value is
// the one the model's single-precision functions give, its derivative that
// of the smooth function they round.
template <typename S, int N>
struct ModelArithmetic<ceres::Jet<S, N>> {
  using J = ceres::Jet<S, N>;
  static J single(const J& x) { return J(double(float(x.a)), x.v); }
  static J erfc(const J& x) { return J(double(erfc_approx(x.a)), erfc_approx_slope(x.a) * x.v); }
  static J exp_of_single(const J& x) {
    const double e = double(bounded_exp(float(x.a)));
    return J(e, (bounded_exp_capped(float(x.a)) ? 0.0 : e) * x.v);
  }
  static J sqrt(const J& x) { return ceres::sqrt(x); }
  static double value(const J& x) { return x.a; }
};

namespace {

constexpr int kParameters = 4;
// The solver's limits: iterations, and the relative changes of cost and
// parameters below which it stops.
constexpr int kMostIterations = 200;
constexpr double kFunctionTolerance = 1e-8;
constexpr double kParameterTolerance = 1e-8;
constexpr double kGradientTolerance = 1e-12;
// The first trust region radius, chosen by measurement on real storms.
constexpr double kInitialTrustRegionRadius = 3e4;
// The dispersion of the second start.
constexpr float kSmoothStartDispersion = 0.2f;

// The 96 residuals m(k) - o(k) in hundredths, the amounts scaled as the
// volume fit scales them. The parameters are rounded to single as the
// model takes them, so that every value is the model's own.
struct PulseResiduals {
  const EventSeries& observed;

  // Values alone, as the line search asks for them: the model's curve by
  // its faster computation, which gives the same bits.
  bool operator()(const double* const params, double* residuals) const {
    float p[kParameters] = {float(params[0]), float(params[1]), float(params[2]), float(params[3])};
    EventSeries model;
    model_curve(p, model);
    for (int k = 0; k < kIntervals; ++k) residuals[k] = double(model[k]) - double(observed[k]);
    return true;
  }

  template <typename T>
  bool operator()(const T* const params, T* residuals) const {
    using A = ModelArithmetic<T>;
    const T p[kParameters] = {A::single(params[0]), A::single(params[1]), A::single(params[2]),
                              A::single(params[3])};
    model_values(p, residuals, false);
    for (int k = 0; k < kIntervals; ++k) residuals[k] -= T(double(observed[k]));
    return true;
  }
};

using PulseCost = ceres::AutoDiffCostFunction<PulseResiduals, kIntervals, kParameters>;

struct Solved {
  ShapeTermination termination = ShapeTermination::Failed;
  double params[kParameters] = {};
  double cost = 0;
  int iterations = 0;
};

Solved solve(const EventSeries& series, const ModelParams& start) {
  PulseCost cost(new PulseResiduals{series});
  ceres::Problem::Options problem_options;
  problem_options.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problem_options);
  Solved solved;
  for (int i = 0; i < kParameters; ++i) solved.params[i] = double(start[i]);
  problem.AddResidualBlock(&cost, nullptr, solved.params);
  const double low[kParameters] = {kCentreLow, kDispersionLow, kDurationLow, kPeakLow};
  const double high[kParameters] = {kCentreHigh, kDispersionHigh, kDurationHigh, 0};
  for (int i = 0; i < kParameters; ++i) {
    problem.SetParameterLowerBound(solved.params, i, low[i]);
    if (i != 3) problem.SetParameterUpperBound(solved.params, i, high[i]);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
  options.num_threads = 1;
  options.max_num_iterations = kMostIterations;
  options.function_tolerance = kFunctionTolerance;
  options.parameter_tolerance = kParameterTolerance;
  options.gradient_tolerance = kGradientTolerance;
  // A step that leaves the bounds is projected and shortened by a line
  // search; halving it needs the cost alone at each trial, where a cubic
  // fit also needs the gradient there, a full evaluation of the derivatives.
  // With the wider first radius, on real storms this is faster and ends at
  // fits at least as good.
  options.line_search_interpolation_type = ceres::BISECTION;
  options.initial_trust_region_radius = kInitialTrustRegionRadius;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  solved.iterations = int(summary.iterations.size()) - 1;  // the first entry is the start
  solved.cost = summary.final_cost;
  if (summary.termination_type == ceres::CONVERGENCE)
    solved.termination = ShapeTermination::Converged;
  else if (summary.termination_type == ceres::NO_CONVERGENCE && std::isfinite(summary.final_cost))
    solved.termination = ShapeTermination::IterationLimit;
  return solved;
}

}  // namespace

const char* termination_name(ShapeTermination termination) {
  switch (termination) {
    case ShapeTermination::NotFitted: return "not_fitted";
    case ShapeTermination::Converged: return "converged";
    case ShapeTermination::IterationLimit: return "iteration_limit";
    case ShapeTermination::Failed: return "failed";
  }
  return "failed";
}

std::vector<ModelParams> shape_starts(const EventSeries& amounts, const ModelParams* volume) {
  EventSeries series;
  for (int k = 0; k < kIntervals; ++k) series[k] = float(double(amounts[k]) * 100.0);
  // The first estimates hold the least dispersion, an almost square pulse
  // whose centre and duration barely move the squares; the same estimates
  // with a middle dispersion start where they do.
  std::vector<ModelParams> starts(2, first_estimates(series));
  starts[1][1] = kSmoothStartDispersion;
  if (volume) starts.push_back(*volume);
  for (ModelParams& start : starts) clamp_params(start.data());
  return starts;
}

ShapeFit fit_shape(const EventSeries& amounts, const ModelParams* volume) {
  return fit_shape_from(amounts, shape_starts(amounts, volume));
}

ShapeFit fit_shape_from(const EventSeries& amounts, const std::vector<ModelParams>& starts) {
  files::detail::TrapsMasked masked;
  ShapeFit fit;
  EventSeries series;
  // Value fields carry two implied decimals; the fit works in hundredths.
  for (int k = 0; k < kIntervals; ++k) series[k] = float(double(amounts[k]) * 100.0);
  if (!(observed_volume(series) > 0.0f)) return fit;

  Solved solved;
  for (const ModelParams& start : starts) {
    const Solved next = solve(series, start);
    ++fit.starts;
    fit.iterations += next.iterations;
    const bool usable = next.termination != ShapeTermination::Failed && std::isfinite(next.cost);
    if (usable && (solved.termination == ShapeTermination::Failed || next.cost < solved.cost)) solved = next;
  }
  fit.termination = solved.termination;
  bool finite = true;
  for (const double value : solved.params) finite = finite && std::isfinite(value);
  if (!fit.fitted() || !finite) {
    fit.termination = ShapeTermination::Failed;
    return fit;
  }
  for (int i = 0; i < kParameters; ++i) fit.params[i] = float(solved.params[i]);
  clamp_params(fit.params.data());  // rounding to single may step over a bound
  fit.result = {fit.params[0], fit.params[1], fit.params[2], float(double(fit.params[3]) / 100.0)};
  fit.diagnostics = diagnose(amounts, fit.params, true);
  return fit;
}

}  // namespace stormfit::model
