#include "scatter_checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/scatter_call.h"
#include "model/scatter_sampling.h"

namespace tabscatter::fuzz {

namespace {

[[noreturn]] void Fail(const char* broken, const RayArray& before, const CallOutcome& outcome) {
    const double* in = before.data();
    const double* out = outcome.after.data();
    std::fprintf(stderr,
                 "tabscatter fuzz: %s\n  status %d\n  incident %.17g %.17g %.17g\n"
                 "  normal %.17g %.17g %.17g\n  seed %.17g  transmission %.17g\n"
                 "  out %.17g %.17g %.17g\n",
                 broken, outcome.status, in[RayElement::L], in[RayElement::M], in[RayElement::N],
                 in[RayElement::Nx], in[RayElement::Ny], in[RayElement::Nz], in[RayElement::Seed],
                 in[RayElement::TransmissionParameter], out[RayElement::L], out[RayElement::M],
                 out[RayElement::N]);
    std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool IsWrittenElement(int element) {
    return element == RayElement::L || element == RayElement::M || element == RayElement::N ||
           element == RayElement::ScatterFlag || element == RayElement::Transmission;
}

double ClampedTransmission(double parameter) {
    return parameter < 0.0 || parameter > 1.0 ? 1.0 : parameter;
}

void CheckDraws(const RayArray& before, const CallOutcome& outcome,
                const DrawGenerator& draws) {
    if (std::fabs(before[RayElement::Nz]) < MinNormalZ) {
        if (outcome.status != -1) Fail("a tilted normal was served", before, outcome);
        if (draws.uniformDraws != 0 || draws.nonZeroDraws != 0)
            Fail("a call refused for its normal drew", before, outcome);
    }
    // Also the proof that the counts are alive: a served call has drawn its table.
    if (outcome.status == 0 && draws.nonZeroDraws != 2)
        Fail("a served call made other than two table-choice draws", before, outcome);
    if (draws.nonZeroDraws > 2) Fail("more than two table-choice draws", before, outcome);
    if (draws.uniformDraws > 2L * MaxSamplingAttempts)
        Fail("sampling drew more than its bound", before, outcome);
    if (draws.uniformDraws > 0 && draws.nonZeroDraws != 2)
        Fail("sampling drew before the table choice", before, outcome);
}

void CheckElements(const RayArray& before, const CallOutcome& outcome) {
    for (int element = 0; element < static_cast<int>(before.size()); ++element)
        if (!IsWrittenElement(element) && !SameBits(before[element], outcome.after[element]))
            Fail("an element the plug-in does not own changed", before, outcome);
    if (!SameBits(outcome.after[RayElement::ScatterFlag], 1.0))
        Fail("scatter flag not 1.0", before, outcome);
    if (!SameBits(outcome.after[RayElement::Transmission],
                  ClampedTransmission(before[RayElement::TransmissionParameter])))
        Fail("transmission not the clamped parameter", before, outcome);
}

void CheckDirection(const RayArray& before, const CallOutcome& outcome) {
    const double l = outcome.after[RayElement::L], m = outcome.after[RayElement::M],
                 n = outcome.after[RayElement::N];
    if (outcome.status == -1) {
        if (!SameBits(l, before[RayElement::L]) || !SameBits(m, before[RayElement::M]) ||
            !SameBits(n, before[RayElement::N]))
            Fail("a refused call changed the direction", before, outcome);
        return;
    }
    if (!std::isfinite(l) || !std::isfinite(m) || !std::isfinite(n))
        Fail("a served direction is not finite", before, outcome);

    // The same sum as the plug-in's, so that a direction along the surface counts as 0.
    const double nx = before[RayElement::Nx], ny = before[RayElement::Ny],
                 nz = before[RayElement::Nz];
    const double h = (m * ny + l * nx) + n * nz;
    if (h < 0.0) Fail("a served direction points against the normal", before, outcome);

    const double il = before[RayElement::L], im = before[RayElement::M],
                 in = before[RayElement::N];
    const double incidentNorm2 = il * il + im * im + in * in;
    if (std::fabs(incidentNorm2 - 1.0) <= 1e-12 &&
        std::fabs(std::sqrt(l * l + m * m + n * n) - 1.0) > 1e-9)
        Fail("a unit incident direction gave a direction off the unit sphere", before, outcome);

    // The tables stop at 25 degrees of incidence (measured as the plug-in measures it).
    if (!(std::acos(in) * (180.0 / (4.0 * std::atan(1.0))) < 25.0))
        Fail("a ray beyond the tables was served", before, outcome);
}

}  // namespace

CallOutcome ScatterAndCheck(const RayArray& before) {
    CallOutcome outcome{0, before};
    // The call as UserScatterDefinition makes it, with a generator whose counts stay here.
    DrawGenerator draws;
    outcome.status = ServeScatterCall(outcome.after.data(), draws);

    if (outcome.status != 0 && outcome.status != -1) Fail("result neither 0 nor -1", before, outcome);
    CheckDraws(before, outcome, draws);
    CheckElements(before, outcome);
    CheckDirection(before, outcome);
    return outcome;
}

}  // namespace tabscatter::fuzz
