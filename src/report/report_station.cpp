/*
 * Puts together the report's record of one event from its amounts and the outcome of its fit. The
 * overload that takes a whole outcome unpacks it and hands the parts to the other, which fills the
 * record.
 */
#include "report/report_station.h"

namespace stormfit::report {

ReportEvent report_event(int event_number, std::string text_field, const EventSeries& amounts,
                         const model::ModelParams& params, float volume_error,
                         const minimize::MinimizerTally& tally, bool fitted) {
  ReportEvent event;
  event.event_number = event_number;
  event.text_field = std::move(text_field);
  event.amounts = amounts;
  event.params = params;
  event.volume_error = volume_error;
  event.pass_limit = tally.dfpmin_pass_limit;
  // The tally holds counts, the record just whether it happened: 3 becomes true, 0 false.
  event.brent_pass_limit = tally.brent_pass_limits > 0;
  event.line_search_given_up = tally.lines_given_up > 0;
  event.not_fitted = !fitted;
  return event;
}

ReportEvent report_event(int event_number, std::string text_field, const EventSeries& amounts,
                         const model::FitOutcome& outcome) {
  return report_event(event_number, std::move(text_field), amounts, outcome.params,
                      outcome.final_value, outcome.tally, outcome.fitted);
}

}  // namespace stormfit::report
