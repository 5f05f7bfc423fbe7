#pragma once

#include <array>

namespace stormfit::model {

// p1 centre time (minutes), p2 dispersion, p3 duration (minutes),
// p4 peak (scaled units of the event series). Element i-1 holds p_i.
using ModelParams = std::array<float, 4>;

}  // namespace stormfit::model
