// One scatter call, drawing from the generator it is given: UserScatterDefinition serves
// every call with a generator of its own; the fuzzers pass theirs to count a call's draws.
#pragma once

#include <cstdint>

#include "model/random_draws.h"

namespace tabscatter {

// Serves the scatter event in `rayData` as UserScatterDefinition does, seeding `generator`
// first. 0 when a scattered direction was written, -1 when refused.
std::int32_t ServeScatterCall(double* rayData, DrawGenerator& generator);

}  // namespace tabscatter
