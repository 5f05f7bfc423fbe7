#include "model/library.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "model/mdlclc.h"
#include "model/param_bounds.h"

namespace stormfit::model {

Objective::Objective(const EventSeries& observed)
    : observed_volume_(observed_volume(observed)) {}

float Objective::operator()(float* params) {
  ++evaluations_;
  // Clamped in registers and stored once: the vector's bits are read from
  // the clamped values, not reloaded from memory just written.
  float clamped[4] = {params[0], params[1], params[2], params[3]};
  clamp_params(clamped);
  const std::uint32_t bits[4] = {std::bit_cast<std::uint32_t>(clamped[0]), std::bit_cast<std::uint32_t>(clamped[1]),
                                 std::bit_cast<std::uint32_t>(clamped[2]), std::bit_cast<std::uint32_t>(clamped[3])};
  for (int i = 0; i < 4; ++i) params[i] = clamped[i];
  const std::uint32_t hash = (bits[0] * 0x9e3779b1u) ^ (bits[1] * 0x85ebca77u) ^
                             (bits[2] * 0xc2b2ae3du) ^ (bits[3] * 0x27d4eb2fu);
  Remembered& slot = remembered_[hash >> (32 - kSlotBits)];
  if (slot.used && slot.bits[0] == bits[0] && slot.bits[1] == bits[1] && slot.bits[2] == bits[2] &&
      slot.bits[3] == bits[3])
    return slot.value;
  float result;
  mdlclc(clamped, observed_volume_, result);
  std::memcpy(slot.bits, bits, sizeof bits);
  slot.value = result;
  slot.used = true;
  return result;
}

float objective(ModelParams& params, const EventSeries& observed) {
  float result;
  mdlclc(params.data(), observed, result);
  return result;
}

}  // namespace stormfit::model
