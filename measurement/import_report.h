// What the import tells the user: why a table could not be made, and the warnings about how
// the tables were made.
#pragma once

#include <string>
#include <vector>

#include "measured_lobes.h"
#include "measurement_import.h"

namespace tabscatter::tools {

// "FILE: table ID (ORIGIN): PROBLEM".
std::string TableProblemText(const Measurement& measurement, const ImportedTable& table,
                             const std::string& problem);

// The report's lines on the set as a whole, after the tables: the lobes' own notes, how each
// incidence's samples were read (a grid, filled and snapped; triangles; a profile), and what
// becomes of incidences measured beyond the last tables.
std::vector<std::string> ImportNotes(const Measurement& measurement, const MeasuredLobes& lobes);

// The lobes' own warnings; one for the polar bands carried from the nearest measured lobe
// below the measured incidences and one for those beyond; one naming the tables that drop
// more than 1 % of the measured power. `blends` and `report` by storage index.
std::vector<std::string> ImportWarnings(const MeasuredLobes& lobes,
                                        const std::vector<LobeBlend>& blends,
                                        const std::vector<ImportedTable>& report);

}  // namespace tabscatter::tools
