// One table's quantiles as text for a spreadsheet: the polar quantiles by percent, the
// small-angle coefficient, and the azimuth quantiles with one column per azimuth row.
#pragma once

#include <string>

#include "scatter_table.h"

namespace tabscatter::cli {

// Writes table `id`, read from `sourceFile`, to `path`. On failure `error` names the file
// and the cause.
bool WriteTableCsv(const std::string& path, const tools::ScatterTable& table, int id,
                   const std::string& sourceFile, std::string& error);

}  // namespace tabscatter::cli
