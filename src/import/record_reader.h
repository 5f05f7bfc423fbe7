#pragma once

#include <istream>
#include <string>

#include "import/import_error.h"
#include "import/import_options.h"
#include "import/quarter_hours.h"

namespace stormfit::import {

// The quarter-hour totals of a rain record and what was read to form them.
struct RecordRead {
  QuarterHours rain;  // in the source units, days formed at the day offset
  long rows = 0;      // data rows
  long first_line = 0;
  long last_line = 0;
};

// Reads a delimited rain record and spreads every row's amount over the
// quarter-hours of the days it falls on (see ImportOptions for what a row
// stands for). Throws ImportError, naming file, line, column and text, for
// a row that cannot be read, a negative amount, a quarter-hour of 99.99 or
// more in the units written (the 5-column field holds less, and 99.99 is
// what converters write for a cut value), a repeated or overlapping
// interval, breakpoints out of time order, and a record with no data rows.
RecordRead read_record(std::istream& in, const std::string& file_name, const ImportOptions& options);

}  // namespace stormfit::import
