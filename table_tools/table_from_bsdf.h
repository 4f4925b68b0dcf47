// Tabulating a scatter lobe: the polar quantiles of the scatter angle about the incident
// direction and, per whole degree of that angle, the azimuth quantiles, in the frame the
// plug-in rotates its samples by. The models and the measured lobes are both tabulated here.
#pragma once

#include <functional>
#include <vector>

#include "scatter_table.h"
#include "table_grid.h"

namespace tabscatter::tools {

// A BSDF (per steradian, up to a constant) as a function of the offset (dl, dm) of the
// scattered direction's direction cosines from those of the incident direction, which is
// the straight-through direction. Called from one thread per table.
using OffsetBsdf = std::function<double(double dl, double dm)>;

// The table of `bsdf` for incidence along `incident` (l and m not negative, as at every grid
// node), over scatter angles up to `coneDegrees` (entry 100). The density in the scatter
// angle theta is BSDF * cosine to the normal * sin(theta); polar cells are refined near the
// incident direction down to a sixteenth of `featureDegrees`, the scale on which the lobe
// changes there.
ScatterTable TableFromBsdf(const OffsetBsdf& bsdf, const Incidence& incident,
                           double coneDegrees, double featureDegrees);

// All 35 tables, by storage index, the table of each made by `tableAt(index)` on up to
// `threads` threads. `progress`, if given, hears of every finished table, one at a time.
std::vector<ScatterTable> TablesOnThreads(int threads,
                                          const std::function<ScatterTable(int index)>& tableAt,
                                          const std::function<void(int tablesDone)>& progress = {});

}  // namespace tabscatter::tools
