#pragma once

#include <string>
#include <vector>

#include "files/event_series.h"
#include "minimize/minimizer_hooks.h"
#include "model/model_params.h"
#include "model/para.h"

namespace stormfit::report {

// One event as the report shows it.
struct ReportEvent {
  int event_number = 0;           // the record, from 1
  std::string text_field;         // columns 18-27 of the record; blanks at both ends are not shown
  EventSeries amounts{};          // as read from the event file, in its units (not scaled)
  model::ModelParams params{};    // as the fit leaves them: the peak in scaled units (amounts x 100)
  float volume_error = 0;         // percentage volume error at `params`
  bool pass_limit = false;            // the quasi-Newton minimizer used all its passes
  bool brent_pass_limit = false;      // a line minimization used all its passes
  bool line_search_given_up = false;  // a bracketing walk found no minimum
  bool not_fitted = false;            // a total of zero or less: `params` are the first estimates

  // A pass limit reached or a line search given up.
  bool flagged() const { return pass_limit || brent_pass_limit || line_search_given_up; }
};

// One station: its events when it was fitted, or why it was not.
struct ReportStation {
  std::string code;        // the event file's name before F_2.TXT
  int station_number = 0;  // columns 5-8 of the first record
  std::string event_path;  // the event file, as named on the command line
  std::string failure;     // the failure report when the station was not fitted; empty otherwise
  std::vector<ReportEvent> events;
};

// The report's view of one event's fit: the parameters as the minimizer
// left them, the volume error at them, the tally of the minimizer, and
// whether the day was fitted at all.
ReportEvent report_event(int event_number, std::string text_field, const EventSeries& amounts,
                         const model::ModelParams& params, float volume_error,
                         const minimize::MinimizerTally& tally, bool fitted);
ReportEvent report_event(int event_number, std::string text_field, const EventSeries& amounts,
                         const model::FitOutcome& outcome);

}  // namespace stormfit::report
