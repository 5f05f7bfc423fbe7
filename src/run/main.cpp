// The main program: the file dialogue, the station number, the counting
// pass, the result-file header, and the fit of every event in file order.

#include <string>

#include "console/console.h"
#include "files/event_file.h"
#include "files/event_series.h"
#include "files/file_failure.h"
#include "files/result_file.h"
#include "model/para.h"
#include "run/fileio.h"

namespace {

using stormfit::EventSeries;
using stormfit::console::ConsoleItem;
namespace console = stormfit::console;
namespace files = stormfit::files;

// The largest number of events one run counts and fits.
constexpr int kRecordLimit = 3650;

int event_count = 0;
int station_number = 0;
int event_number = 0;
EventSeries event_series{};  // the current event, amounts multiplied by 100

files::EventFile event_file;    // file 11
files::ResultFile result_file;  // file 12

void run_station() {
  event_count = 0;
  stormfit::run::fileio(event_file, result_file);

  stormfit::run::open_event_file_when_first_used(event_file);
  station_number = event_file.station_read();
  stormfit::run::open_result_file_when_first_used(result_file, event_file);
  result_file.write_station_record(station_number);
  event_file.rewind();

  // The end test comes before every read, so a last line with its line end
  // makes no extra record.
  for (int i = 1; i <= kRecordLimit; ++i) {
    if (event_file.at_end()) break;
    event_file.counting_read();
    ++event_count;
  }
  if (event_count == kRecordLimit && !event_file.at_end()) {
    console::warn("warning: the event file " + event_file.name() + " has more than " +
                  std::to_string(kRecordLimit) + " records; those after the " +
                  std::to_string(kRecordLimit) + "th are neither counted nor fitted");
  }
  event_file.rewind();

  result_file.write_count_record(event_count);
  console::write_line(
      {ConsoleItem::text("TOTAL NUMBER OF RAINS ARE  "), ConsoleItem::integer(event_count)});
  result_file.write_heading_record();

  auto pause = [](std::string_view message) { console::pause(message); };
  for (int k = 1; k <= event_count; ++k) {
    event_number = k;
    console::write_line({ConsoleItem::integer(station_number), ConsoleItem::integer(k)});
    event_file.event_read(event_series);
    // Value fields carry two implied decimals; the fit works in hundredths.
    for (float& value : event_series) value = static_cast<float>(static_cast<double>(value) * 100.0);
    stormfit::model::para(event_series, event_number, result_file, pause);
  }
}

}  // namespace

int main(int argc, char** argv) {
  console::set_floating_point_environment();
  stormfit::run::set_fallback_names(argc, argv);
  try {
    run_station();
  } catch (const files::FileFailure& failure) {
    console::report_failure('F', failure.number, failure.operation, failure.file_name,
                            failure.message);
  }
  console::end_run(0);
}
