// The picture of a whole table set: one small panel per table on the grid of incidences,
// each showing the lobe the table draws, all on one scale, so that the way the lobe
// changes with incidence and a table that stands out are seen at a glance.
#pragma once

#include <string>

#include "table_check.h"

namespace tabscatter::cli {

inline constexpr int SetPlotWidth = 1480;
inline constexpr int SetPlotHeight = 1160;

// Writes a PNG file. Tables the check found faulty or could not read get a red panel that
// says why. On failure `error` names the file and the cause.
bool WriteSetPlot(const std::string& path, const std::string& dataDirectory,
                  const tools::TableSetCheck& check, std::string& error);

}  // namespace tabscatter::cli
