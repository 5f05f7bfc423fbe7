#pragma once

// The report's index page.

#include <string>
#include <vector>

#include "report/station_summary.h"

namespace stormfit::report {

// The HTML of index.html: one row per station, in the order given.
// `footer` is HTML put at the end of the page (the provenance line).
std::string index_page(const std::vector<StationSummary>& stations, const std::string& footer = "");

}  // namespace stormfit::report
