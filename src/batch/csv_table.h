#pragma once

// The table of every event of a batch run, as CSV.

#include <optional>
#include <string>
#include <string_view>

#include "model/para.h"
#include "model/shape_fit.h"

namespace stormfit::batch {

// The table of all stations: one row per event, fields separated by commas,
// rows ending with CR LF. A field holding a comma, a quote, a CR or an LF is
// quoted, its quotes doubled. Reals are written with nine significant
// digits, enough to give back the same single-precision value.

// The header row; with `shape`, the shape fit's columns at the end.
std::string csv_header(bool shape = false);

// One field, quoted when it must be.
std::string csv_field(std::string_view text);

// A single-precision value that reads back as the same value: "%.9g".
std::string csv_real(float value);

// A diagnostic value, "%.9g" too; empty when there is none.
std::string csv_real(std::optional<double> value);

// Appends one event's row; with `shape`, the shape fit's columns at the end.
// `units` are those of the station's metadata file ("mm", "in"), empty
// when it has none.
void append_csv_row(std::string& table, std::string_view station_code, int station_number,
                    int event_number, std::string_view text_field, const model::FitSummary& fit,
                    const model::ShapeFit* shape = nullptr, std::string_view units = {});

}  // namespace stormfit::batch
