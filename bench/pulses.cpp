#include "pulses.h"

namespace stormfit::bench {

files::EventSeries observed_storm() {
  files::EventSeries s{};
  const float storm[] = {20, 60, 140, 260, 310, 240, 150, 90, 40, 15};
  for (int i = 0; i < 10; ++i) s[44 + i] = storm[i];
  return s;
}

}  // namespace stormfit::bench
