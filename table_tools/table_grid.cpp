#include "table_grid.h"

#include <algorithm>
#include <cmath>

#include "model/random_draws.h"
#include "model/table_choice.h"
#include "tables/table_format.h"

namespace tabscatter::tools {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The probability that a NonZeroDraw lies below `fraction`.
double UpProbability(double fraction) {
    if (!(fraction > 0.0)) return 0.0;
    double count = std::floor(fraction * GeneratorMax);
    if (!(count / GeneratorMax < fraction)) count -= 1.0;
    return std::clamp(count, 0.0, double(GeneratorMax)) / GeneratorMax;
}

}  // namespace

Direction DirectionAt(double polarDegrees, double azimuthDegrees) {
    const double theta = polarDegrees * Pi / 180.0;
    const double phi = azimuthDegrees * Pi / 180.0;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

Incidence IncidenceOfTable(int id) {
    return {PolarBandWidthDegrees * (id / 100 - 1), AzimuthBandWidthDegrees * (id % 100 - 1)};
}

TableShares TableSharesFor(const Direction& incident) {
    // The same steps, in the same floating point, as the plug-in's table choice.
    const double degreesPerRadian = 180.0 / (4.0 * std::atan(1.0));
    double theta = std::acos(incident.n) * degreesPerRadian;
    double phi = 0.0;
    if (theta < NormalIncidenceThresholdDegrees) {
        theta = 0.0;
    } else {
        const double sL = incident.l < 0 ? -1.0 : 1.0;
        const double sM = incident.m < 0 ? -1.0 : 1.0;
        phi = std::atan2(sM * incident.m, sL * incident.l) * degreesPerRadian;
    }
    const double polarBand = std::floor(theta / PolarBandWidthDegrees) + 1;
    const double azimuthBand = std::floor(phi / AzimuthBandWidthDegrees) + 1;
    const double polarUp =
        UpProbability((theta - PolarBandWidthDegrees * (polarBand - 1)) * 0.2);
    const double azimuthUp = UpProbability(
        (phi - AzimuthBandWidthDegrees * (azimuthBand - 1)) / AzimuthBandWidthDegrees);

    TableShares shares;
    const double lowerId = 100 * polarBand + azimuthBand;
    const struct {
        double id, share;
    } candidates[] = {
        {lowerId, (1 - polarUp) * (1 - azimuthUp)},
        {lowerId + 100, polarUp * (1 - azimuthUp)},
        {lowerId + 1, (1 - polarUp) * azimuthUp},
        {lowerId + 101, polarUp * azimuthUp},
    };
    for (const auto& candidate : candidates) {
        if (!(candidate.share > 0.0)) continue;
        const bool onGrid = candidate.id >= 101.0 && candidate.id <= MaxTableId &&
                            IsValidTableId(static_cast<int>(std::lround(candidate.id)));
        if (onGrid)
            shares.tables.push_back({static_cast<int>(std::lround(candidate.id)), candidate.share});
        else
            shares.refused += candidate.share;
    }
    // A NaN incidence lands on no table at all.
    if (shares.tables.empty() && !(shares.refused > 0.0)) shares.refused = 1.0;
    return shares;
}

}  // namespace tabscatter::tools
