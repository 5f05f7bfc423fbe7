#pragma once

// The gradient of the objective by central differences.

#include "minimize/vector_function.h"

namespace stormfit::minimize {

// Central-difference gradient of `objective` at `point` (four elements,
// already clamped): each element moved by a hundredth of itself forwards and
// backwards. `point` is not changed.
void dfunc(const float* point, float* gradient, VectorFunction objective);

}  // namespace stormfit::minimize
