// The compiled part of the Python package: the core's fits (the volume fit
// and the shape fit), event-file reader, result-file writer and model
// curve, on NumPy arrays. Fits run on a pool of threads without the
// interpreter lock; the Python layer builds the data frames and checks its
// arguments.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cstring>
#include <exception>
#include <fenv.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/failure_report.h"
#include "files/fields.h"
#include "files/file_failure.h"
#include "files/record_count.h"
#include "files/result_file.h"
#include "files/hundredths.h"
#include "files/station_file.h"
#include "files/station_metadata.h"
#include "model/curve.h"
#include "model/para.h"
#include "model/shape_fit.h"

namespace py = pybind11;
using namespace stormfit;
using files::EventSeries;
using files::kIntervals;

namespace {

// Events one worker takes at a time.
constexpr size_t kChunkEvents = 16;

// A fit whose arithmetic raised a floating-point exception: the event (from
// 1) and the exceptions raised.
struct FitFault {
  long event;
  int raised;
  std::string source;  // the event file, or empty for amounts from memory
};

// Raises the package's exception class `name` (defined in stormfit._errors)
// with keyword arguments.
[[noreturn]] void raise_error(const char* name, py::dict fields) {
  py::object type = py::module_::import("stormfit._errors").attr(name);
  py::object error = type(**fields);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

void translate(std::exception_ptr pending) {
  try {
    if (pending) std::rethrow_exception(pending);
  } catch (const files::FileFailure& failure) {
    const files::FailureReport report = files::failure_report(failure);
    py::dict fields;
    fields["report"] = report.one_line();
    fields["heading"] = report.heading;
    fields["detail"] = report.detail;
    fields["number"] = failure.number;
    fields["operation"] = std::string(files::operation_name(failure.operation));
    fields["file_name"] = failure.file_name;
    fields["reason"] = failure.message;
    raise_error("FileError", fields);
  } catch (const FitFault& fault) {
    const files::MathFault kind = files::first_math_fault(fault.raised);
    const files::FailureReport report = files::failure_report(kind);
    std::string text = report.one_line() + " at event " + std::to_string(fault.event);
    if (!fault.source.empty())
      text += " (record " + std::to_string(fault.event) + " of " + fault.source + ")";
    py::dict fields;
    fields["report"] = text;
    fields["heading"] = report.heading;
    fields["detail"] = report.detail;
    fields["event"] = fault.event;
    fields["source"] = fault.source;
    raise_error("FitError", fields);
  }
}

std::string_view termination_name(model::Termination termination) {
  switch (termination) {
    case model::Termination::NotFitted: return "not_fitted";
    case model::Termination::PassLimit: return "pass_limit";
    case model::Termination::LinePassLimit: return "brent_pass_limit";
    case model::Termination::LineGivenUp: return "line_search_given_up";
    case model::Termination::Converged: break;
  }
  return "converged";
}

unsigned worker_count(py::object threads, size_t events) {
  unsigned wanted = std::max(1u, std::thread::hardware_concurrency());
  if (!threads.is_none()) {
    const long asked = threads.cast<long>();
    if (asked < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(asked));
    wanted = unsigned(std::min<long>(asked, 4096));
  }
  const size_t chunks = (events + kChunkEvents - 1) / kChunkEvents;
  return unsigned(std::max<size_t>(1, std::min<size_t>(wanted, chunks)));
}

// Fits every event on `workers` threads: the volume fit, then, in `shapes`
// when it is not empty, the shape fit from it. Each fit stands alone and
// lands in its own place, so the results do not depend on the number of
// threads or on the order of the work. Traps are off in the workers; a
// raised flag is tested after each volume fit. Events after the first one
// that raised are not fitted, and an event before it is always fitted, so
// the event reported is the first one whatever the timing.
std::vector<model::FitSummary> fit_all(const std::vector<EventSeries>& amounts, unsigned workers,
                                       std::vector<model::ShapeFit>& shapes, long& first_fault) {
  std::vector<model::FitSummary> fits(amounts.size());
  std::atomic<size_t> next_chunk{0};
  std::atomic<long> fault{LONG_MAX};
  const size_t chunks = (amounts.size() + kChunkEvents - 1) / kChunkEvents;
  auto work = [&] {
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    for (;;) {
      const size_t chunk = next_chunk.fetch_add(1);
      if (chunk >= chunks) return;
      const size_t begin = chunk * kChunkEvents;
      const size_t end = std::min(amounts.size(), begin + kChunkEvents);
      for (size_t k = begin; k < end && long(k) < fault.load(); ++k) {
        // Nobody answers a pause here: the summary records the pass limit.
        fits[k] = model::fit_amounts(amounts[k], [](std::string_view) {});
        if (fits[k].raised != 0) {
          long first = fault.load();
          while (long(k) < first && !fault.compare_exchange_weak(first, long(k))) {
          }
          break;
        }
        if (!shapes.empty()) shapes[k] = model::fit_shape(amounts[k], &fits[k].params);
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  first_fault = fault.load();
  return fits;
}

template <typename T>
py::array_t<T> column(size_t n) {
  return py::array_t<T>(py::ssize_t(n));
}

// The shape fit's columns, named as the table's: NaN where the table is
// empty (no parameters), iterations -1 where it is empty (nothing fitted).
void add_shape_columns(py::dict& columns, const std::vector<model::ShapeFit>& shapes) {
  const size_t n = shapes.size();
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  auto centre = column<float>(n), dispersion = column<float>(n), duration = column<float>(n),
       peak = column<float>(n);
  auto rmse = column<double>(n), nse = column<double>(n), rain_in_pulse = column<double>(n);
  auto iterations = column<int>(n);
  py::list termination;
  for (size_t k = 0; k < n; ++k) {
    const model::ShapeFit& s = shapes[k];
    const py::ssize_t i = py::ssize_t(k);
    const bool fitted = s.fitted();
    // result: centre, dispersion, duration, peak in the event file's units.
    const float none = std::numeric_limits<float>::quiet_NaN();
    centre.mutable_at(i) = fitted ? s.result[0] : none;
    dispersion.mutable_at(i) = fitted ? s.result[1] : none;
    duration.mutable_at(i) = fitted ? s.result[2] : none;
    peak.mutable_at(i) = fitted ? s.result[3] : none;
    const model::Diagnostics& d = s.diagnostics;
    rmse.mutable_at(i) = fitted ? d.rmse : kNone;
    nse.mutable_at(i) = fitted && d.nse ? *d.nse : kNone;
    rain_in_pulse.mutable_at(i) = fitted && d.rain_in_pulse_percent ? *d.rain_in_pulse_percent : kNone;
    iterations.mutable_at(i) = s.termination == model::ShapeTermination::NotFitted ? -1 : s.iterations;
    termination.append(py::str(model::termination_name(s.termination)));
  }
  columns["shape_centre"] = centre;
  columns["shape_dispersion"] = dispersion;
  columns["shape_duration"] = duration;
  columns["shape_peak"] = peak;
  columns["shape_rmse"] = rmse;
  columns["shape_nse"] = nse;
  columns["shape_rain_in_pulse_percent"] = rain_in_pulse;
  columns["shape_iterations"] = iterations;
  columns["shape_termination"] = termination;
}

// The fit of an (n, 96) float32 array, C order, already checked by the
// Python layer: a dict of columns, one value per event; with `shape`, the
// shape fit's columns too.
py::dict fit(py::array_t<float, py::array::c_style | py::array::forcecast> amounts, py::object threads,
             const std::string& source, bool shape) {
  if (amounts.ndim() != 2 || amounts.shape(1) != kIntervals)
    throw py::value_error("amounts must have the shape (n, 96)");
  const size_t n = size_t(amounts.shape(0));
  std::vector<EventSeries> events(n);
  const float* data = amounts.data();
  for (size_t k = 0; k < n; ++k) std::memcpy(events[k].data(), data + k * kIntervals, sizeof(EventSeries));
  const unsigned workers = worker_count(threads, n);

  std::vector<model::FitSummary> fits;
  std::vector<model::ShapeFit> shapes(shape ? n : 0);
  long first_fault = LONG_MAX;
  {
    py::gil_scoped_release released;
    fits = fit_all(events, workers, shapes, first_fault);
  }
  if (first_fault != LONG_MAX) throw FitFault{first_fault + 1, fits[size_t(first_fault)].raised, source};

  auto centre = column<float>(n), dispersion = column<float>(n), duration = column<float>(n),
       peak = column<float>(n), observed_total = column<float>(n), model_total = column<float>(n),
       volume_error = column<float>(n);
  // The diagnostics, named as the table's columns; NaN where there is none.
  auto total_error = column<double>(n), rmse = column<double>(n), nse = column<double>(n),
       rain_in_pulse = column<double>(n);
  auto at_bound = column<bool>(n), rain_at_day_start = column<bool>(n), rain_at_day_end = column<bool>(n),
       poor_shape = column<bool>(n);
  const auto or_nan = [](const std::optional<double>& value) {
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
  };
  auto passes = column<int>(n);
  auto evaluations = column<long>(n);
  auto pass_limit = column<bool>(n), line_pass_limit = column<bool>(n),
       line_given_up = column<bool>(n), not_fitted = column<bool>(n);
  py::list termination;
  for (size_t k = 0; k < n; ++k) {
    const model::FitSummary& f = fits[k];
    const py::ssize_t i = py::ssize_t(k);
    centre.mutable_at(i) = f.result.centre;
    dispersion.mutable_at(i) = f.result.dispersion;
    duration.mutable_at(i) = f.result.duration;
    peak.mutable_at(i) = f.result.peak;
    observed_total.mutable_at(i) = f.observed_total;
    model_total.mutable_at(i) = f.model_total;
    volume_error.mutable_at(i) = f.final_value;
    passes.mutable_at(i) = f.passes;
    evaluations.mutable_at(i) = f.evaluations;
    pass_limit.mutable_at(i) = f.pass_limit();
    line_pass_limit.mutable_at(i) = f.line_pass_limits > 0;
    line_given_up.mutable_at(i) = f.lines_given_up > 0;
    not_fitted.mutable_at(i) = !f.fitted();
    termination.append(py::str(std::string(termination_name(f.termination))));
    const model::Diagnostics& d = f.diagnostics;
    total_error.mutable_at(i) = or_nan(d.total_error_percent);
    rmse.mutable_at(i) = d.rmse;
    nse.mutable_at(i) = or_nan(d.nse);
    rain_in_pulse.mutable_at(i) = or_nan(d.rain_in_pulse_percent);
    at_bound.mutable_at(i) = d.at_bound;
    rain_at_day_start.mutable_at(i) = d.rain_at_day_start;
    rain_at_day_end.mutable_at(i) = d.rain_at_day_end;
    poor_shape.mutable_at(i) = d.poor_shape;
  }
  py::dict columns;
  columns["centre"] = centre;
  columns["dispersion"] = dispersion;
  columns["duration"] = duration;
  columns["peak"] = peak;
  columns["observed_total"] = observed_total;
  columns["volume_error_percent"] = volume_error;
  columns["passes"] = passes;
  columns["evaluations"] = evaluations;
  columns["pass_limit"] = pass_limit;
  columns["brent_pass_limit"] = line_pass_limit;
  columns["line_search_given_up"] = line_given_up;
  columns["not_fitted"] = not_fitted;
  columns["model_total"] = model_total;
  columns["total_error_percent"] = total_error;
  columns["rmse"] = rmse;
  columns["nse"] = nse;
  columns["rain_in_pulse_percent"] = rain_in_pulse;
  columns["at_bound"] = at_bound;
  columns["rain_at_day_start"] = rain_at_day_start;
  columns["rain_at_day_end"] = rain_at_day_end;
  columns["poor_shape"] = poor_shape;
  if (shape) add_shape_columns(columns, shapes);
  // The columns so far are the table's, in its order; this one is not in it.
  columns["termination"] = termination;
  return columns;
}

// A station's event file as the tools read it: the station number, the
// events' text fields (without leading and trailing blanks) and amounts,
// the units of its metadata file <code>F_2.json beside it (empty without
// one, or for a file not named <code>F_2.TXT), and the tools' warnings
// about it (records past the limit, a file not in fixed columns, a
// metadata file that cannot be used), in the order the tools give them.
py::dict read_events(const std::string& path) {
  files::StationData data;
  files::MetadataRead metadata;
  {
    py::gil_scoped_release released;
    data = files::load_station(path);
    std::string code;
    if (files::station_code(std::filesystem::path(path).filename().string(), code))
      metadata = files::read_station_metadata(files::metadata_path_for(path), code);
  }
  const size_t n = data.amounts.size();
  py::array_t<float> amounts({py::ssize_t(n), py::ssize_t(kIntervals)});
  float* out = amounts.mutable_data();
  for (size_t k = 0; k < n; ++k) std::memcpy(out + k * kIntervals, data.amounts[k].data(), sizeof(EventSeries));
  py::list text_fields;
  for (const std::string& text : data.text_fields) {
    const std::string_view trimmed = files::trim_blanks(text);
    // The field's bytes as they stand, one character per byte.
    text_fields.append(py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(trimmed.data(), py::ssize_t(trimmed.size()), nullptr)));
  }
  py::dict result;
  result["station_number"] = data.station_number;
  result["text_field"] = text_fields;
  result["amounts"] = amounts;
  py::list warnings;
  if (data.records_left) warnings.append(files::records_left_warning(path));
  if (!data.layout_warning.empty()) warnings.append(data.layout_warning);
  if (!metadata.warning.empty()) warnings.append(metadata.warning);
  result["warnings"] = warnings;
  result["units"] = metadata.metadata ? metadata.metadata->units : std::string();
  return result;
}

// Writes a result file through the core's writer: the header records, then
// one record per row of `values` (n, 4: centre, dispersion, duration, peak).
void write_results(const std::string& path, int station_number,
                   py::array_t<long, py::array::c_style | py::array::forcecast> event_numbers,
                   py::array_t<float, py::array::c_style | py::array::forcecast> values) {
  if (values.ndim() != 2 || values.shape(1) != 4 || event_numbers.ndim() != 1 ||
      event_numbers.shape(0) != values.shape(0))
    throw py::value_error("the result values must have the shape (n, 4)");
  const size_t n = size_t(values.shape(0));
  std::vector<files::ResultValues> records(n);
  std::vector<int> numbers(n);
  for (size_t k = 0; k < n; ++k) {
    const float* row = values.data() + 4 * k;
    records[k] = {row[0], row[1], row[2], row[3]};
    const long number = event_numbers.data()[k];
    if (number < INT_MIN || number > INT_MAX) throw py::value_error("event number out of range");
    numbers[k] = int(number);
  }
  py::gil_scoped_release released;
  files::ResultFile result;
  errno = 0;
  if (!result.open(path)) {
    throw files::FileFailure(files::kOpenFailed, files::Operation::Open, path,
                             std::string("cannot open the result file: ") +
                                 std::strerror(errno != 0 ? errno : EIO));
  }
  result.write_header(station_number, int(n));
  for (size_t k = 0; k < n; ++k) result.write_result_record(numbers[k], records[k]);
  result.close();
}

py::array_t<float> model_curve(float centre, float dispersion, float duration, float peak) {
  const EventSeries curve = model::curve_amounts({centre, dispersion, duration, peak});
  py::array_t<float> out(kIntervals);
  std::memcpy(out.mutable_data(), curve.data(), sizeof(EventSeries));
  return out;
}

// Amounts rounded to hundredths of their unit as event files are filled
// (files::round_to_hundredths); any shape.
py::array_t<long long> hundredths(py::array_t<double, py::array::c_style | py::array::forcecast> values) {
  py::array_t<long long> out(std::vector<py::ssize_t>(values.shape(), values.shape() + values.ndim()));
  const double* in = values.data();
  long long* rounded = out.mutable_data();
  const py::ssize_t n = values.size();
  py::gil_scoped_release released;
  for (py::ssize_t i = 0; i < n; ++i) rounded[i] = files::round_to_hundredths(in[i]);
  return out;
}

std::string station_code(const std::string& file_name) {
  std::string code;
  return files::station_code(file_name, code) ? code : std::string();
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The stormfit core: fits, event and result files (use the stormfit package).";
  py::register_exception_translator(translate);
  m.attr("intervals") = kIntervals;
  m.def("fit", &fit, py::arg("amounts"), py::arg("threads"), py::arg("source") = "",
        py::arg("shape") = false);
  m.def("read_events", &read_events, py::arg("path"));
  m.def("write_results", &write_results, py::arg("path"), py::arg("station_number"),
        py::arg("event_numbers"), py::arg("values"));
  m.def("model_curve", &model_curve, py::arg("centre"), py::arg("dispersion"),
        py::arg("duration"), py::arg("peak"));
  m.def("station_code", &station_code, py::arg("file_name"));
  m.def("hundredths", &hundredths, py::arg("values"));
  m.attr("version") = STORMFIT_VERSION;
}
