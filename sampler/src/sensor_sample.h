// One sensor sample for "-s": SMC power and temperatures, CPU usage over a 20 ms
// interval and frequency, GPU temperature and power with their fallbacks, the battery,
// and GPU usage from the accelerator listing.
#pragma once

#include <string>
#include <variant>

#include "environment.h"
#include "records.h"

namespace sampler {

struct NoSmc {};
// A step whose failure ends the run; `message` names the step and carries the error.
struct FatalFailure {
  std::string message;
};

using SampleOutcome = std::variant<SensorSample, NoSmc, FatalFailure>;

SampleOutcome sample_sensors(const Environment& env);

}  // namespace sampler
