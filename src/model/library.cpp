#include "model/library.h"

#include "model/mdlclc.h"

namespace stormfit::model {

Objective::Objective(const EventSeries& observed)
    : observed_volume_(observed_volume(observed)) {}

float Objective::operator()(float* params) {
  ++evaluations_;
  float result;
  mdlclc(params, observed_volume_, result);
  return result;
}

float objective(ModelParams& params, const EventSeries& observed) {
  float result;
  mdlclc(params.data(), observed, result);
  return result;
}

}  // namespace stormfit::model
