#pragma once

// The gradient of the objective by central differences.

#include "minimize/vector_function.h"

namespace stormfit::minimize {

// Central-difference gradient of `objective` at `point` (four elements,
// already clamped): each element moved by a hundredth of itself forwards and
// backwards. `point` is not changed.
void dfunc(const float* point, float* gradient, VectorFunction objective);
// The same with the eight trial vectors evaluated in one call of `all`,
// which gives the values `objective` would.
void dfunc_all(const float* point, float* gradient, VectorBatchFunction all);

}  // namespace stormfit::minimize
