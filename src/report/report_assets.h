#pragma once

// The report's style sheet and scripts, built into the program.

#include <string_view>

namespace stormfit::report {

// The report's style sheet and scripts, compiled in from src/report/assets.
extern const std::string_view kStyleSheet;     // every page
extern const std::string_view kStationScript;  // a station page: table, histograms, event chart
extern const std::string_view kIndexScript;    // the index: sorting the stations

}  // namespace stormfit::report
