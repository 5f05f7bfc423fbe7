#include "report/station_summary.h"

#include <algorithm>
#include <vector>

namespace stormfit::report {

StationSummary summarize(const ReportStation& station) {
  StationSummary summary;
  summary.code = station.code;
  summary.station_number = station.station_number;
  summary.event_path = station.event_path;
  summary.failure = station.failure;
  if (!station.failure.empty()) return summary;

  std::vector<float> errors;
  errors.reserve(station.events.size());
  for (const ReportEvent& event : station.events) {
    ++summary.events;
    const model::FitSummary& fit = event.fit;
    if (fit.flagged()) ++summary.flagged;
    if (!fit.fitted()) {
      ++summary.not_fitted;
      continue;
    }
    errors.push_back(fit.final_value);
    // The first of equal worst errors.
    if (summary.worst_event == 0 || fit.final_value > summary.worst_volume_error) {
      summary.worst_volume_error = fit.final_value;
      summary.worst_event = event.event_number;
    }
  }
  summary.fitted = static_cast<long>(errors.size());
  if (!errors.empty()) {
    std::sort(errors.begin(), errors.end());
    const size_t middle = errors.size() / 2;
    summary.median_volume_error =
        errors.size() % 2 == 1 ? double(errors[middle])
                               : (double(errors[middle - 1]) + double(errors[middle])) / 2.0;
  }
  return summary;
}

}  // namespace stormfit::report
