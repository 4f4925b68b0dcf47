#include "trace_prediction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/ray_data.h"
#include "model/incident_frame.h"
#include "model/scatter_sampling.h"
#include "table_check.h"

namespace tabscatter::cli {

TracePrediction PredictTrace(const std::vector<tools::ScatterTable>& tables,
                             const tools::Direction& incident,
                             const std::array<double, 3>& normal) {
    TracePrediction prediction;
    prediction.shares = tools::TableSharesFor(incident);
    std::vector<tools::WeightedTable> mix;
    for (const tools::TableShare& share : prediction.shares.tables)
        mix.push_back({&tables[TableIndexForId(share.id)], share.share});
    prediction.angles = tools::MixtureAngles(mix);
    if (!prediction.angles.angles.empty())
        prediction.maxAngleDegrees = prediction.angles.angles.back();

    for (const tools::TableShare& share : prediction.shares.tables) {
        const std::vector<std::string> problems =
            tools::TableProblems(tables[TableIndexForId(share.id)]);
        if (!problems.empty())
            prediction.faultyTables.push_back({share.id, share.share, problems[0], problems.size()});
    }
    std::stable_sort(prediction.faultyTables.begin(), prediction.faultyTables.end(),
                     [](const FaultyTable& a, const FaultyTable& b) { return a.share > b.share; });

    // In the order the plug-in judges a ray, by its own rules: the normal, the incidence,
    // then each draw.
    const IncidentFrame frame =
        MakeIncidentFrame(incident.l, incident.m, incident.n, normal[0], normal[1], normal[2]);
    const double polar = tools::IncidenceOf(incident).polarDegrees;
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.6g", polar);
    if (!NormalLiesAlongZ(normal[2])) {
        prediction.refusalReason =
            "the normal is not along the z axis (|nz| below 0.9999999), which the plug-in refuses";
        prediction.wouldBeServed = "a normal along the z axis, such as --normal 0,0,1";
    } else if (!(incident.n > 0.0)) {
        prediction.refusalReason = std::string("the ray travels ") +
                                   (incident.n < 0.0 ? "toward -z" : "across the z axis") +
                                   ", from below the surface as the tables see it";
        prediction.wouldBeServed =
            "rays travelling toward +z up to 20 degrees from the z axis, such as --incident 10,0";
    } else if (!(prediction.shares.refused < 1.0)) {
        prediction.refusalReason = std::string("the incidence is ") + degrees +
                                   " degrees from the z axis, beyond the 25-degree edge of the "
                                   "tables";
        prediction.wouldBeServed =
            "incidences up to 20 degrees from the z axis in full, and from 20 to 25 degrees a "
            "share that falls from all to none";
    } else if (NormalFacesAwayFromEveryDirection(frame)) {
        prediction.refusalReason =
            "the normal points to -z, against every scattered direction; the plug-in gives up "
            "on each ray after its first attempt and refuses it";
        prediction.wouldBeServed = "the normal pointing to +z, --normal 0,0,1";
    }
    if (prediction.refusalReason.empty() && !(prediction.angles.servingWeight > 0.0) &&
        !prediction.shares.tables.empty()) {
        prediction.refusalReason = "no table that serves this incidence gives a usable draw";
        prediction.wouldBeServed = "sound tables: run 'tabscatter check' on the set";
    }
    prediction.acceptedShare =
        prediction.refusalReason.empty() ? prediction.angles.servingWeight : 0.0;
    return prediction;
}

std::vector<double> PredictedBinShares(const TracePrediction& prediction,
                                       const AngleHistogram& histogram) {
    std::vector<double> shares(histogram.counts.size());
    double below = 0.0;
    for (std::size_t bin = 0; bin < shares.size(); ++bin) {
        // Bins hold angles from their lower edge up to, not including, the upper one.
        const double upper = tools::Cdf(
            prediction.angles,
            std::nextafter(histogram.binWidthDegrees * static_cast<double>(bin + 1), 0.0));
        shares[bin] = upper - below;
        below = upper;
    }
    return shares;
}

}  // namespace tabscatter::cli
