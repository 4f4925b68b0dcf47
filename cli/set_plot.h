// The picture of a whole table set: one small panel per table on the grid of incidences,
// each showing the lobe the table draws, all on one scale, so that the way the lobe
// changes with incidence and a table that stands out are seen at a glance.
#pragma once

#include <string>
#include <vector>

#include "table_check.h"

namespace tabscatter::cli {

inline constexpr int SetPlotWidth = 1480;
inline constexpr int SetPlotHeight = 1160;

// What each table's panel says is wrong with it, by storage index: the first fault the check
// found in its file, "not read" for a file it could not read, empty for a sound table.
// Decided apart from the drawing, which a build without cairo has not.
inline std::vector<std::string> PanelFaults(const tools::TableSetCheck& check) {
    std::vector<std::string> faults;
    for (const tools::TableFileCheck& file : check.files)
        faults.push_back(!file.problems.empty() ? file.problems.front()
                         : file.read            ? std::string()
                                                : std::string("not read"));
    return faults;
}

// The state the picture's title gives, from PanelFaults: "sound", or the faulty tables and the
// missing files counted apart, "2 faulty, 1 file missing", since a missing file is no fault
// of a table.
inline std::string SetPlotState(const std::vector<std::string>& faults) {
    int faulty = 0, missing = 0;
    for (const std::string& fault : faults)
        if (!fault.empty()) ++(fault == "missing" ? missing : faulty);
    std::string state = faulty ? std::to_string(faulty) + " faulty" : "";
    if (missing)
        state += (state.empty() ? "" : ", ") + std::to_string(missing) +
                 (missing == 1 ? " file missing" : " files missing");
    return state.empty() ? "sound" : state;
}

// Writes a PNG file. Tables the check found faulty or could not read get a red panel that
// says why. On failure `error` names the file and the cause.
bool WriteSetPlot(const std::string& path, const std::string& dataDirectory,
                  const tools::TableSetCheck& check, std::string& error);

}  // namespace tabscatter::cli
