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

// The lobes' own warnings, one per polar band carried beyond the measured incidences, and
// one per table that drops more than 1 % of the measured power. `blends` and `report` by
// storage index.
std::vector<std::string> ImportWarnings(const MeasuredLobes& lobes,
                                        const std::vector<LobeBlend>& blends,
                                        const std::vector<ImportedTable>& report);

}  // namespace tabscatter::tools
