// The whole per-event fit, the core's fit call as the batch program makes
// it (no traps, the raised exceptions tested afterwards), on the 96 values of an event record
// read by the event-file reader. What must hold: an event either raises an
// exception (reported by the program), or ends with finite parameters, the
// dispersion within its bounds, and a finite volume error of zero or more;
// an unfitted event has an observed total of zero or less and its first
// estimates within the bounds; the result record has the fixed layout.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/event_file.h"
#include "files/fields.h"
#include "files/file_failure.h"
#include "fuzz_support.h"
#include "model/param_bounds.h"
#include "model/para.h"

namespace {

using namespace stormfit;
using files::EventSeries;
using files::kIntervals;
using fuzz::check;

bool within(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }

std::string describe(const model::FitSummary& fit) {
  std::string out;
  for (float p : fit.params) out += std::to_string(p) + " ";
  return out + "final " + std::to_string(fit.final_value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One record: the input up to its first line end.
  std::string_view record(reinterpret_cast<const char*>(data), size);
  record = record.substr(0, std::min(record.find('\n'), record.size()));
  fuzz::MemoryFile input(record);
  files::EventFile file;
  check(file.open(input.name()), "the file does not open");
  EventSeries amounts;
  try {
    file.event_read(amounts);
  } catch (const files::FileFailure&) {
    return 0;  // the reader's own target checks its failures
  }

  fedisableexcept(FE_ALL_EXCEPT);
  const model::FitSummary fit = model::fit_amounts(amounts, [](std::string_view) {});
  if (fit.raised != 0) return 0;  // the program reports it and ends the station
  const std::string detail = describe(fit);

  // The minimizer's last line step is not clamped but for the dispersion,
  // so only the dispersion is sure to lie within its bounds; every
  // parameter is finite.
  const auto& p = fit.params;
  for (float value : p) check(std::isfinite(value), "a parameter not finite", detail);
  check(within(p[1], model::kDispersionLow, model::kDispersionHigh), "dispersion outside its bounds", detail);
  if (!fit.fitted()) {
    check(!(fit.observed_total > 0), "an event with rain left unfitted", detail);
    check(within(p[0], model::kCentreLow, model::kCentreHigh) &&
              within(p[2], model::kDurationLow, model::kDurationHigh) && p[3] >= model::kPeakLow,
          "first estimates of an unfitted event outside the bounds", detail);
  } else {
    // The total is kept unscaled: a tiny positive total may round to zero.
    check(fit.observed_total >= 0, "an event without rain fitted", detail);
  }
  check(std::isfinite(fit.final_value) && fit.final_value >= 0, "volume error negative or not finite", detail);

  check(fit.passes >= 0 && fit.line_pass_limits >= 0 && fit.lines_given_up >= 0 && fit.evaluations > 0,
        "negative counts", detail);

  // The result record's fields: nine columns each.
  const files::ResultValues& r = fit.result;
  check(std::isfinite(r.centre) && std::isfinite(r.dispersion) && std::isfinite(r.duration) &&
            std::isfinite(r.peak) && std::isfinite(fit.model_total),
        "result values not finite", detail);
  const std::string fields = files::format_real(r.centre, 9, 2) + files::format_real(r.dispersion, 9, 2) +
                             files::format_real(r.duration, 9, 2) + files::format_real(r.peak, 9, 4);
  check(fields.size() == 36, "a result field of another width", fields);
  return 0;
}
