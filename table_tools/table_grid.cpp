#include "table_grid.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"
#include "model/random_draws.h"
#include "model/table_choice.h"
#include "tables/table_format.h"

namespace tabscatter::tools {

namespace {

// The probability that a NonZeroDraw lies below `fraction`.
double UpProbability(double fraction) {
    if (!(fraction > 0.0)) return 0.0;
    double count = std::floor(fraction * GeneratorMax);
    if (!(count / GeneratorMax < fraction)) count -= 1.0;
    return std::clamp(count, 0.0, double(GeneratorMax)) / GeneratorMax;
}

}  // namespace

Direction HostDirectionAt(double polarDegrees, double azimuthDegrees) {
    Direction direction = DirectionAt(polarDegrees, azimuthDegrees);
    const double quarterTurns = azimuthDegrees / 90.0;
    if (quarterTurns == std::round(quarterTurns)) {
        const long quarter = static_cast<long>(std::fmod(std::round(quarterTurns), 4.0) + 4) % 4;
        if (quarter % 2 == 0) direction.m = 0.0;  // along the x axis
        else direction.l = 0.0;                   // along the y axis
    }
    return direction;
}

Incidence IncidenceOfTable(int id) {
    return {PolarBandWidthDegrees * (id / 100 - 1), AzimuthBandWidthDegrees * (id % 100 - 1)};
}

Incidence IncidenceOf(const Direction& d) {
    return {std::acos(std::clamp(d.n, -1.0, 1.0)) * DegreesPerRadian,
            std::atan2(d.m, d.l) * DegreesPerRadian};
}

TableShares TableSharesFor(const Direction& incident) {
    // The plug-in's own classification, with its two draws replaced by their probabilities.
    const IncidentCell cell = ClassifyIncidence(incident.l, incident.m, incident.n);
    const double polarUp = UpProbability(cell.polar.fraction);
    const double azimuthUp = UpProbability(cell.azimuth.fraction);

    TableShares shares;
    const struct {
        int polarStep, azimuthStep;
        double share;
    } candidates[] = {
        {0, 0, (1 - polarUp) * (1 - azimuthUp)},
        {1, 0, polarUp * (1 - azimuthUp)},
        {0, 1, (1 - polarUp) * azimuthUp},
        {1, 1, polarUp * azimuthUp},
    };
    for (const auto& candidate : candidates) {
        if (!(candidate.share > 0.0)) continue;
        const int id = TableIdOfBands(cell.polar.band + candidate.polarStep,
                                      cell.azimuth.band + candidate.azimuthStep);
        if (id != 0)
            shares.tables.push_back({id, candidate.share});
        else
            shares.refused += candidate.share;
    }
    // A NaN incidence lands on no table at all.
    if (shares.tables.empty() && !(shares.refused > 0.0)) shares.refused = 1.0;
    return shares;
}

}  // namespace tabscatter::tools
