#include "minimize/linmin.h"

#include "minimize/brent.h"
#include "minimize/mnbrak.h"
#include "minimize/single_range.h"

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

LineSearch linmin(float* point, float* direction, int count, VectorFunction objective,
                  const MinimizerHooks& hooks) {
  if (hooks.bounds.clamp != nullptr) hooks.bounds.clamp(point);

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
  LineSearch search;
  if (mnbrak(point_a, point_b, point_c, value_a, value_b, value_c, func, usable)) {
    const LineMinimum minimum = brent(point_a, point_b, point_c, func, kLineTolerance, hooks);
    line_step = minimum.at;
    search.value = minimum.value;
    search.pass_limit = minimum.pass_limit;
  } else {
    search.given_up = true;
    search.value = func(0.0f);
  }

  for (int j = 0; j < count; ++j) {
    direction[j] = float(double(direction[j]) * double(line_step));
    point[j] = float(double(point[j]) + double(direction[j]));
  }
  if (hooks.bounds.clamp_after_step != nullptr) hooks.bounds.clamp_after_step(point);
  return search;
}

}  // namespace stormfit::minimize
