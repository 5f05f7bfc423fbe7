#include "model/curve.h"

#include "files/traps_masked.h"
#include "model/mdlclc.h"
#include "model/model_params.h"

namespace stormfit::model {

EventSeries curve_amounts(const files::ResultValues& values) {
  files::detail::TrapsMasked masked;
  ModelParams params{values.centre, values.dispersion, values.duration,
                     float(double(values.peak) * 100.0)};
  EventSeries curve;
  model_curve(params.data(), curve);
  for (float& value : curve) value = float(double(value) / 100.0);
  return curve;
}

}  // namespace stormfit::model
