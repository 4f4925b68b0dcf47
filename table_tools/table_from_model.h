// Tabulating a scatter model: the polar quantiles of the scatter angle about the incident
// direction and, per whole degree of that angle, the azimuth quantiles, in the frame the
// plug-in rotates its samples by.
#pragma once

#include <vector>

#include "scatter_table.h"
#include "table_grid.h"
#include "table_models.h"

namespace tabscatter::tools {

// The table of `model` for incidence along `incident` (l and m not negative, as at every
// grid node). The polar quantiles come from the scatter angle's distribution on the sphere,
// whose density in theta carries the factor sin(theta); entry 100 is the cone.
ScatterTable TableFromModel(const ScatterModel& model, const Incidence& incident);

// All 35 tables, by storage index, computed on up to `threads` threads.
std::vector<ScatterTable> ModelTableSet(const ScatterModel& model, int threads);

}  // namespace tabscatter::tools
