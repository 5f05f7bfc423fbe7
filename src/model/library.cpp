#include "model/library.h"

#include "model/mdlclc.h"

namespace stormfit::model {

float Objective::operator()(float* params) {
  ++evaluations_;
  float result;
  mdlclc(params, observed_, result);
  return result;
}

float objective(ModelParams& params, const EventSeries& observed) {
  float result;
  mdlclc(params.data(), observed, result);
  return result;
}

}  // namespace stormfit::model
