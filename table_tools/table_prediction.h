// What a table set predicts for the scatter angle, the angle between the scattered and the
// incident direction, exactly as the plug-in draws it: one angle for each percent draw
// k / 32767 (k = 1..32767, all equally likely), the small-angle formula below 1 percent,
// linear interpolation in the polar quantiles above, and a fresh draw for every angle it
// cannot use (undefined, negative, or past the cap at 64.83 degrees, the widest angle its
// rotation forms).
#pragma once

#include <vector>

#include "scatter_table.h"

namespace tabscatter::tools {

// The widest scatter angle the plug-in forms: sin^2 of it is sin(55 degrees).
double CapAngleDegrees();

// The polar angle (degrees) the plug-in takes from `table` for percent draw k / 32767.
double TableAngleForDraw(const ScatterTable& table, int k);

struct WeightedTable {
    const ScatterTable* table;
    double weight;
};

// The scatter angle over the rays a mix of tables serves: each usable percent draw of each
// table is one atom, weighted by its table's weight over the table's usable draws. A table
// with no usable draw serves no ray and drops out.
struct AngleDistribution {
    std::vector<double> angles;      // ascending, degrees
    std::vector<double> cumulative;  // share of the served rays at or below each angle
    double servingWeight = 0.0;      // the weight of the tables that serve
};

AngleDistribution MixtureAngles(const std::vector<WeightedTable>& mix);

// The share of served rays with a scatter angle of at most `degrees`.
double Cdf(const AngleDistribution& distribution, double degrees);

// The smallest angle at or below which `probability` of the served rays lie.
double Quantile(const AngleDistribution& distribution, double probability);

}  // namespace tabscatter::tools
