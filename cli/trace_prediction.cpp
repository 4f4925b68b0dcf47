#include "trace_prediction.h"

#include <algorithm>
#include <cmath>

#include "host/ray_data.h"
#include "model/incident_frame.h"
#include "model/scatter_sampling.h"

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

    // The plug-in's own rules for the normal. A normal that passes both faces every direction
    // the tables can give: they reach at most 25 + 64.83 degrees from the z axis.
    const IncidentFrame frame =
        MakeIncidentFrame(incident.l, incident.m, incident.n, normal[0], normal[1], normal[2]);
    if (!NormalLiesAlongZ(normal[2]))
        prediction.refusalReason =
            "the normal is not along the z axis (|nz| below 0.9999999), which the plug-in refuses";
    else if (NormalFacesAwayFromEveryDirection(frame))
        prediction.refusalReason =
            "the normal faces away from every direction the tables can give; the plug-in "
            "refuses each ray at its first rejected attempt";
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
