#include "model/library.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fenv.h>

#include "model/mdlclc.h"
#include "model/param_bounds.h"

namespace stormfit::model {

Objective::Objective(const EventSeries& observed)
    : observed_volume_(observed_volume(observed)) {}

float Objective::operator()(float* params) {
  ++evaluations_;
  // Clamped in registers: the elements are read one by one, as the
  // minimizer writes them (a wide read of narrow writes waits until they
  // reach the cache), and the lookup works on the registers.
  float p1 = params[0], p2 = params[1], p3 = params[2], p4 = params[3];
  clamp_params(p1, p2, p3, p4);
  params[0] = p1;
  params[1] = p2;
  params[2] = p3;
  params[3] = p4;
  const std::uint32_t bits[4] = {std::bit_cast<std::uint32_t>(p1), std::bit_cast<std::uint32_t>(p2),
                                 std::bit_cast<std::uint32_t>(p3), std::bit_cast<std::uint32_t>(p4)};
  Remembered& slot = slot_of(bits);
  if (slot.used && slot.bits[0] == bits[0] && slot.bits[1] == bits[1] && slot.bits[2] == bits[2] &&
      slot.bits[3] == bits[3])
    return slot.value;
  float clamped[4] = {p1, p2, p3, p4};
  float result;
  mdlclc(clamped, observed_volume_, result);
  std::memcpy(slot.bits, bits, sizeof bits);
  slot.value = result;
  slot.used = true;
  return result;
}

void Objective::evaluate_all(float (*points)[4], float* values, int count) {
  if (fegetexcept() != 0) {
    for (int i = 0; i < count; ++i) values[i] = (*this)(points[i]);
    return;
  }
  for (int start = 0; start < count; start += kMostTogether) {
    const int end = std::min(count, start + kMostTogether);
    // Those not remembered are evaluated together; within one group a
    // vector given twice is evaluated twice, to the same value.
    float together[kMostTogether][4];
    Remembered* slots[kMostTogether];
    int index[kMostTogether];
    int n = 0;
    for (int i = start; i < end; ++i) {
      ++evaluations_;
      float* p = points[i];
      clamp_params(p[0], p[1], p[2], p[3]);
      std::uint32_t bits[4];
      std::memcpy(bits, p, sizeof bits);
      Remembered& slot = slot_of(bits);
      if (slot.used && std::memcmp(slot.bits, bits, sizeof bits) == 0) {
        values[i] = slot.value;
        continue;
      }
      std::memcpy(together[n], p, sizeof together[n]);
      slots[n] = &slot;
      index[n] = i;
      ++n;
    }
    float results[kMostTogether];
    if (n > 0) mdlclc_together(together, n, observed_volume_, results);
    for (int j = 0; j < n; ++j) {
      Remembered& slot = *slots[j];
      std::memcpy(slot.bits, points[index[j]], sizeof slot.bits);
      slot.value = results[j];
      slot.used = true;
      values[index[j]] = results[j];
    }
  }
}

float objective(ModelParams& params, const EventSeries& observed) {
  float result;
  mdlclc(params.data(), observed, result);
  return result;
}

}  // namespace stormfit::model
