// What a host may rely on after any call of UserScatterDefinition, whatever it passed:
// checked after every call a fuzzer makes. A broken promise aborts with a message, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <array>

#include "host/ray_data.h"

namespace tabscatter::fuzz {

using RayArray = std::array<double, MinRayDataElements>;

struct CallOutcome {
    int status;
    RayArray after;  // the array as the call left it
};

// Calls the plug-in on a copy of `before` and checks the call:
// - the result is 0 or -1, and the call made a bounded number of draws;
// - element 10 holds 1.0 and element 12 the clamped Transmission; no element but 4, 5,
//   6, 10 and 12 changed;
// - on -1 elements 4 to 6 are as passed;
// - on 0 the direction is finite, not against the normal, of unit length within 1e-9
//   when the incident direction is, and the ray was one the tables cover.
CallOutcome ScatterAndCheck(const RayArray& before);

}  // namespace tabscatter::fuzz
