// Fits every event of the given event files by the volume fit and by
// the shape fit, timing the shape fits alone on this one thread, and writes
// one CSV row per event to standard output (the starts and both fits'
// diagnostics), then the rate on standard error.
//   shape_bench [--starts LIST] FILE...
// LIST picks the shape fit's starts by number, comma-separated (default
// 0,1,2, as stormfit-batch fits): 0 the first estimates, 1 the same with a
// dispersion of 0.2, 2 the volume fit's parameters.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/event_file.h"
#include "files/file_failure.h"
#include "files/record_count.h"
#include "model/para.h"
#include "model/shape_fit.h"

namespace {

using stormfit::files::EventSeries;

std::string text(const std::optional<double>& value) {
  if (!value) return "";
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.9g", *value);
  return digits;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace stormfit;
  std::vector<EventSeries> events;
  std::vector<int> picked = {0, 1, 2};
  int first_file = 1;
  if (argc > 2 && std::string(argv[1]) == "--starts") {
    picked.clear();
    for (const char* at = argv[2]; *at;) {
      char* end = nullptr;
      const long number = std::strtol(at, &end, 10);
      if (end == at || number < 0 || number > 2) {
        std::fprintf(stderr, "shape_bench: --starts takes numbers 0, 1 and 2, comma-separated\n");
        return 2;
      }
      picked.push_back(int(number));
      at = *end == ',' ? end + 1 : end;
    }
    first_file = 3;
  }
  for (int a = first_file; a < argc; ++a) {
    files::EventFile file;
    if (!file.open(argv[a])) {
      std::fprintf(stderr, "shape_bench: cannot open %s\n", argv[a]);
      return 1;
    }
    try {
      file.station_read();
      file.rewind();
      const int count = files::count_records(file).count;
      file.rewind();
      for (int k = 0; k < count; ++k) {
        EventSeries amounts;
        file.event_read(amounts);
        events.push_back(amounts);
      }
    } catch (const files::FileFailure& failure) {
      std::fprintf(stderr, "shape_bench: %s: F%d %s\n", failure.file_name.c_str(), failure.number,
                   failure.message.c_str());
      return 1;
    }
  }
  std::vector<model::FitSummary> volume_fits;
  volume_fits.reserve(events.size());
  for (const EventSeries& amounts : events) volume_fits.push_back(model::fit_amounts(amounts, [](std::string_view) {}));

  // The starts of each event, those picked.
  std::vector<std::vector<model::ModelParams>> starts(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const std::vector<model::ModelParams> all = model::shape_starts(events[i], &volume_fits[i].params);
    for (const int n : picked) starts[i].push_back(all[size_t(n)]);
  }

  std::vector<model::ShapeFit> shapes(events.size());
  // Processor time of this thread, so that other work on the machine does not count.
  timespec start, end;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  for (size_t i = 0; i < events.size(); ++i) shapes[i] = model::fit_shape_from(events[i], starts[i]);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;

  std::printf("event,starts,nse,rain_in_pulse_percent,shape,shape_nse,"
              "shape_rain_in_pulse_percent,shape_iterations,shape_termination\n");
  long fitted = 0, tried = 0;  // with values; with a total above zero
  for (size_t i = 0; i < events.size(); ++i) {
    const model::FitSummary& fit = volume_fits[i];
    const model::ShapeFit& shape = shapes[i];
    fitted += shape.fitted() ? 1 : 0;
    tried += shape.termination != model::ShapeTermination::NotFitted ? 1 : 0;
    std::string start_text;
    for (const model::ModelParams& p : starts[i]) {
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, "%s%.9g %.9g %.9g %.9g", start_text.empty() ? "" : ";", p[0], p[1],
                    p[2], p[3]);
      start_text += numbers;
    }
    const model::ModelParams& s = shape.params;
    std::printf("%zu,%s,%s,%s,%.9g %.9g %.9g %.9g,%s,%s,%d,%s\n", i + 1, start_text.c_str(),
                text(fit.diagnostics.nse).c_str(),
                text(fit.diagnostics.rain_in_pulse_percent).c_str(), s[0], s[1], s[2], s[3],
                text(shape.diagnostics.nse).c_str(), text(shape.diagnostics.rain_in_pulse_percent).c_str(),
                shape.iterations, model::termination_name(shape.termination));
  }
  // The rate over the events with something to fit, as the SciPy side counts them.
  std::fprintf(stderr,
               "shape_bench: %zu events, %ld with a total above zero (%ld shape fits with values), "
               "in %.3f s of one thread's processor time: %.0f events per second\n",
               events.size(), tried, fitted, seconds, double(tried) / seconds);
  return 0;
}
