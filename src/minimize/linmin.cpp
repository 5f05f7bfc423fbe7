#include "minimize/linmin.h"

#include "minimize/brent.h"
#include "minimize/mnbrak.h"
#include "minimize/single_range.h"
#include "model/param_bounds.h"

namespace stormfit::minimize {
namespace {

// The line being searched: written by linmin, read by line_objective.
struct LineStorage {
  int line_count;
  float line_origin[kMaxParams];
  float line_direction[kMaxParams];
  float line_point[kMaxParams];  // scratch: rebuilt on every call
};

// The objective at line_origin + t * line_direction.
float line_objective(LineStorage& line, VectorFunction objective, float t) {
  for (int j = 0; j < line.line_count; ++j)
    line.line_point[j] =
        float(double(line.line_direction[j]) * double(t) + double(line.line_origin[j]));
  return objective(line.line_point);
}

// True when every element of the line point at t stays within single range.
bool line_point_fits(const LineStorage& line, float t) {
  for (int j = 0; j < line.line_count; ++j)
    if (!fits_single(double(line.line_direction[j]) * double(t) + double(line.line_origin[j])))
      return false;
  return true;
}

}  // namespace

void linmin(float* point, float* direction, int count, float& final_value,
            VectorFunction objective, const MinimizerHooks& hooks) {
  model::clamp_params(point);

  LineStorage line;
  line.line_count = count;
  for (int j = 0; j < count; ++j) {
    line.line_origin[j] = point[j];
    line.line_direction[j] = direction[j];
  }
  auto func = [&](float t) { return line_objective(line, objective, t); };
  auto usable = [&](float t) { return line_point_fits(line, t); };

  float point_a = 0.0f, point_b = 1.0f, point_c;
  float value_a, value_b, value_c;
  float line_step = 0.0f;
  if (mnbrak(point_a, point_b, point_c, value_a, value_b, value_c, func, usable)) {
    final_value = brent(point_a, point_b, point_c, func, kLineTolerance, line_step, hooks);
  } else {
    ++hooks.tally.lines_given_up;
    final_value = func(0.0f);
  }

  for (int j = 0; j < count; ++j) {
    direction[j] = float(double(direction[j]) * double(line_step));
    point[j] = float(double(point[j]) + double(direction[j]));
  }
  model::clamp_dispersion(point);
}

}  // namespace stormfit::minimize
