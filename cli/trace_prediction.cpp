#include "trace_prediction.h"

#include <algorithm>
#include <cmath>

#include "host/ray_data.h"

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

    // Tables reach at most 25 + 64.83 degrees from the z axis, so every scattered direction
    // lies on the side the normal points to when it is +z and on the far side when it is -z.
    if (std::fabs(normal[2]) < MinNormalZ)
        prediction.refusalReason =
            "the normal is not along the z axis (|nz| below 0.9999999), which the plug-in refuses";
    else if (normal[2] < 0.0)
        prediction.refusalReason =
            "the normal points to -z, against every scattered direction; the plug-in gives up "
            "on each ray after its attempts and refuses it";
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
