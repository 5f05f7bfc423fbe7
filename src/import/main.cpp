// stormfit-import: builds a station's event file <code>F_2.TXT from a rain
// record kept as delimited text (fixed-interval totals, breakpoints or a
// tip log).

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "files/event_layout.h"
#include "import/civil_time.h"
#include "import/day_selection.h"
#include "import/import_error.h"
#include "import/import_options.h"
#include "import/record_reader.h"
#include "import/summary.h"
#include "import/time_stamp.h"

#ifndef STORMFIT_VERSION
#define STORMFIT_VERSION "unknown"
#endif

namespace {

using namespace stormfit::import;
namespace layout = stormfit::files::event_layout;

constexpr int kStatusBadInput = 1;
constexpr int kStatusBadCommandLine = 2;

// A mistake on the command line, reported with the usage hint.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  std::string input;
  std::string station;
  std::string output_dir = ".";
  bool force = false;
  int interval = 0;
  bool breakpoints = false;
  bool tips = false;
  std::string stamp;
  double tip_depth = 0;
  std::string delimiter = ",";
  int header_rows = 1;
  std::string time_column = "1";
  std::string amount_column = "2";
  std::string time_format = "%Y-%m-%d %H:%M:%S";
  bool decimal_comma = false;
  std::vector<std::string> missing;
  std::string stamp_zone;
  std::string day_zone;
  std::string source_units = "mm";
  std::string units = "mm";
  bool keep_partial = false;
  std::string from;
  std::string to;
};

ColumnChoice column_choice(const std::string& text, const char* option, int header_rows) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    const int number = std::atoi(text.c_str());
    if (number < 1 || text.size() > 6) throw UsageError(std::string(option) + " " + text + ": columns count from 1");
    return {number, {}};
  }
  if (header_rows < 1) {
    throw UsageError(std::string(option) + " \"" + text + "\" names a heading, but --header-rows is 0");
  }
  return {0, text};
}

int utc_offset(const std::string& text, const char* option) {
  const auto offset = parse_utc_offset(text);
  if (!offset) {
    throw UsageError(std::string(option) + " \"" + text +
                     "\": give a fixed offset from UTC such as +01:00, -05:00 or Z");
  }
  return *offset;
}

ImportOptions import_options(const CommandLine& line, const CLI::App& app) {
  ImportOptions options;
  const int kinds = (line.interval > 0) + line.breakpoints + line.tips;
  if (kinds != 1) {
    throw UsageError("give what a row holds: --interval MINUTES (fixed-interval totals), --breakpoints or --tips");
  }
  if (line.interval > 0) {
    options.kind = RecordKind::Interval;
    options.interval_minutes = line.interval;
    if (line.stamp.empty()) {
      throw UsageError("--interval needs --stamp start or --stamp end: does a stamp open or close its interval?");
    }
  } else if (line.breakpoints) {
    options.kind = RecordKind::Breakpoints;
    if (!line.stamp.empty()) {
      throw UsageError("--stamp does not apply to --breakpoints: each depth fell between the stamp before it and "
                       "its own");
    }
  } else {
    options.kind = RecordKind::Tips;
    if (app.count("--tip-depth") > 0) options.tip_depth = line.tip_depth;
  }
  options.stamp = line.stamp == "start" || (line.tips && line.stamp.empty()) ? StampPlace::Start : StampPlace::End;

  if (line.delimiter == "tab" || line.delimiter == "\\t" || line.delimiter == "\t") {
    options.delimiter = '\t';
  } else if (line.delimiter.size() == 1 && line.delimiter != "\"" && line.delimiter != "\n" &&
             line.delimiter != "\r") {
    options.delimiter = line.delimiter[0];
  } else {
    throw UsageError("--delimiter \"" + line.delimiter + "\": give one character, such as , ; | or tab");
  }
  options.decimal_comma = line.decimal_comma;
  if (options.decimal_comma && options.delimiter == ',') {
    throw UsageError("--decimal-comma needs another --delimiter than the comma, such as ;");
  }
  options.heading_rows = line.header_rows;
  options.time_column = column_choice(line.time_column, "--time-column", line.header_rows);
  options.amount_column = column_choice(line.amount_column, "--amount-column", line.header_rows);
  try {
    options.time_format = TimeFormat(line.time_format).pattern();
  } catch (const std::invalid_argument& error) {
    throw UsageError(std::string("--time-format: ") + error.what());
  }
  options.missing_marks = line.missing;

  const bool stamps_carry_offset = TimeFormat(line.time_format).has_offset();
  if (stamps_carry_offset && !line.stamp_zone.empty()) {
    throw UsageError("--stamp-zone does not apply: the time format reads each stamp's own offset (%z)");
  }
  if (stamps_carry_offset && line.day_zone.empty()) {
    throw UsageError("the stamps carry their own offsets (%z): give --day-zone, the fixed offset in which days are "
                     "formed (for example +01:00 for central European standard time)");
  }
  options.stamp_offset = line.stamp_zone.empty() ? 0 : utc_offset(line.stamp_zone, "--stamp-zone");
  options.day_offset = line.day_zone.empty() ? options.stamp_offset : utc_offset(line.day_zone, "--day-zone");

  options.source_units = line.source_units == "in" ? Units::Inches : Units::Millimetres;
  options.units = line.units == "in" ? Units::Inches : Units::Millimetres;
  options.keep_partial = line.keep_partial;
  if (!line.from.empty()) {
    options.first_day = parse_date(line.from);
    if (!options.first_day) throw UsageError("--from \"" + line.from + "\": give a date as YYYY-MM-DD");
  }
  if (!line.to.empty()) {
    options.last_day = parse_date(line.to);
    if (!options.last_day) throw UsageError("--to \"" + line.to + "\": give a date as YYYY-MM-DD");
  }
  if (options.first_day && options.last_day && *options.first_day > *options.last_day) {
    throw UsageError("--from " + line.from + " is after --to " + line.to);
  }
  return options;
}

// Writes the records to a temporary name beside `path` and renames it into
// place, so a failed write never leaves a half-written event file.
void write_event_file(const std::filesystem::path& path, int station_number, const std::vector<EventDay>& days) {
  const std::filesystem::path temporary =
      path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw ImportError("cannot create " + temporary.string() + ": " + std::strerror(errno));
    }
    for (const EventDay& day : days) {
      out << layout::format_event_record(station_number, format_date(day.day), day.values);
    }
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw ImportError("cannot write " + temporary.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw ImportError("cannot rename " + temporary.string() + " to " + path.string() + ": " + error.message());
  }
}

int run(const CommandLine& line, const CLI::App& app) {
  if (line.station.size() != 4 || line.station.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("--station \"" + line.station +
                     "\": give the four digits of the station code, which name the file CODEF_2.TXT");
  }
  const ImportOptions options = import_options(line, app);
  const std::filesystem::path output = std::filesystem::path(line.output_dir) / (line.station + "F_2.TXT");
  if (!std::filesystem::is_directory(line.output_dir)) {
    throw ImportError("--output-dir " + line.output_dir + " is not a folder");
  }
  if (std::filesystem::exists(output) && !line.force) {
    throw ImportError(output.string() + " exists; give --force to replace it");
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  const std::string name = line.input == "-" ? "standard input" : line.input;
  if (line.input != "-") {
    if (std::filesystem::is_directory(line.input)) {
      throw ImportError(line.input + " is a folder, not a rain record: give the record's file");
    }
    file.open(line.input, std::ios::binary);
    if (!file) throw ImportError("cannot open " + line.input + ": " + std::strerror(errno));
    in = &file;
  }
  const RecordRead record = read_record(*in, name, options);
  if (in->bad()) throw ImportError("cannot read " + name + ": " + std::strerror(errno));

  const DaySelection selection =
      select_days(record.rain, options.source_units, options.units, options.keep_partial, options.first_day,
                  options.last_day);
  const long long rainy = selection.rainy_days;
  if (rainy > layout::kMostEvents) {
    std::cerr << summary_text(name, record, selection, options, "(not written)");
    const std::string last_day = format_date(selection.written[layout::kMostEvents - 1].day);
    std::cerr << "stormfit-import: " << rainy << " rainy days, more than the " << layout::kMostEvents
              << " events that one run of stormfit reads: nothing written. Import the record in parts, each under "
                 "its own station code, with --from and --to (the first "
              << layout::kMostEvents << " rainy days end on " << last_day << ": --to " << last_day << ").\n";
    return kStatusBadInput;
  }
  if (rainy == 0) {
    std::cerr << summary_text(name, record, selection, options, "(not written)");
    std::cerr << "stormfit-import: no rainy day to write (one needs a quarter-hour of 0.01 "
              << units_name(options.units) << " or more, and no missing value unless --keep-partial): "
              << output.string() << " not written\n";
    return kStatusBadInput;
  }
  write_event_file(output, std::atoi(line.station.c_str()), selection.written);
  std::cerr << summary_text(name, record, selection, options, "to " + output.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds a station's event file CODEF_2.TXT for stormfit from a rain-gauge record kept as delimited text:\n"
      "fixed-interval totals (--interval), a breakpoint series (--breakpoints) or a tip log (--tips).\n"
      "One line per calendar day with rain; value k is the quarter-hour that ends at minute 15k of the day.",
      "stormfit-import"};
  app.set_version_flag("--version", "stormfit-import " STORMFIT_VERSION);
  CommandLine line;

  app.add_option("record", line.input, "The rain record (delimited text), or - for standard input")->required();
  app.add_option("--station", line.station,
                 "Station code, four digits: the station number in the file and its name CODEF_2.TXT")
      ->required();
  app.add_option("-o,--output-dir", line.output_dir, "Folder the event file is written to")->capture_default_str();
  app.add_flag("--force", line.force, "Replace an existing event file");

  auto* interval = app.add_option("--interval", line.interval,
                                  "Rows are totals of a fixed interval of this many minutes (1, 5, 15, 60, ...); "
                                  "intervals that cross quarter-hours are spread in proportion to overlap")
                       ->check(CLI::Range(1, 1440))
                       ->group("Kind of record");
  auto* breakpoints = app.add_flag("--breakpoints", line.breakpoints,
                                   "Rows are breakpoints: each depth fell at a uniform rate since the row before")
                          ->group("Kind of record");
  auto* tips = app.add_flag("--tips", line.tips, "Rows are tips of a tipping bucket, one row a tip")
                   ->group("Kind of record");
  interval->excludes(breakpoints)->excludes(tips);
  breakpoints->excludes(tips);
  app.add_option("--stamp", line.stamp,
                 "Whether a stamp marks the start or the end of its interval (needed with --interval; for --tips, "
                 "where a tip exactly on a quarter-hour boundary goes, default start)")
      ->check(CLI::IsMember({"start", "end"}))
      ->group("Kind of record");
  app.add_option("--tip-depth", line.tip_depth, "Depth of one tip in the source units (default: the amount column)")
      ->check(CLI::PositiveNumber)
      ->needs(tips)
      ->group("Kind of record");

  app.add_option("--delimiter", line.delimiter, "Field delimiter: one character, or tab")
      ->capture_default_str()
      ->group("Columns");
  app.add_option("--header-rows", line.header_rows, "Rows before the data; the first one names the columns")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str()
      ->group("Columns");
  app.add_option("--time-column", line.time_column, "Column of the time stamps: its number from 1 or its heading")
      ->capture_default_str()
      ->group("Columns");
  app.add_option("--amount-column", line.amount_column, "Column of the amounts: its number from 1 or its heading")
      ->capture_default_str()
      ->group("Columns");
  app.add_option("--time-format", line.time_format,
                 "Time stamp pattern: %Y %m %d %H %M %S, %z for a stamp's own offset (Z, +HH:MM), %% for %")
      ->capture_default_str()
      ->group("Columns");
  app.add_flag("--decimal-comma", line.decimal_comma, "Amounts are written with a decimal comma (0,2)")
      ->group("Columns");
  app.add_option("--missing", line.missing,
                 "A further mark of a missing value, such as -999 or M (empty, NA and NaN always are); repeatable")
      ->allow_extra_args(false)
      ->group("Columns");

  app.add_option("--stamp-zone", line.stamp_zone, "UTC offset of the stamps, such as +01:00 (default +00:00)")
      ->group("Time zones");
  app.add_option("--day-zone", line.day_zone,
                 "UTC offset in which calendar days are formed (default: that of the stamps)")
      ->group("Time zones");

  app.add_option("--source-units", line.source_units, "Units of the amounts read: mm or in")
      ->check(CLI::IsMember({"mm", "in"}))
      ->capture_default_str()
      ->group("Units");
  app.add_option("--units", line.units, "Units written to the event file: mm or in")
      ->check(CLI::IsMember({"mm", "in"}))
      ->capture_default_str()
      ->group("Units");

  app.add_flag("--keep-partial", line.keep_partial, "Keep days with missing values, taking them as zero")
      ->group("Days");
  app.add_option("--from", line.from, "First day imported, YYYY-MM-DD")->group("Days");
  app.add_option("--to", line.to, "Last day imported, YYYY-MM-DD")->group("Days");

  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("stormfit-import: ") + error.what() + "\nRun with --help for more information.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kStatusBadCommandLine;
  }
  try {
    return run(line, app);
  } catch (const UsageError& error) {
    std::cerr << "stormfit-import: " << error.what() << "\nRun with --help for more information.\n";
    return kStatusBadCommandLine;
  } catch (const ImportError& error) {
    std::cerr << "stormfit-import: " << error.what() << "\n";
    return kStatusBadInput;
  } catch (const std::exception& error) {
    std::cerr << "stormfit-import: " << error.what() << "\n";
    return kStatusBadInput;
  }
}
