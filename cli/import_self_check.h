// The import's self-check: the set just written, traced through the plug-in as a host does, at
// every measured incidence the tables serve up to 20 degrees, against that incidence's samples;
// and, where three or more polar angles were measured, each inner one left out of a second
// import and traced there, so that the user sees the error of the interpolation between
// measured incidences.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "measurement.h"
#include "measurement_import.h"

namespace tabscatter::cli {

struct SelfCheckOptions {
    std::string pluginPath;
    bool pluginNamed = false;  // given with --plugin, rather than the one beside the program
    std::string tableName;
    tools::ImportOptions import;  // as the set was imported; its progress goes unused
    std::uint64_t rays = 1000000;  // per incidence: seconds for the whole check, not minutes
    std::uint64_t seed = 1;
};

// Prints the check as a short section of the report, or why it was skipped. A check that
// cannot run never fails the import: the set is written and sound by then.
void RunImportSelfCheck(const tools::Measurement& measurement, const tools::ImportResult& imported,
                        const std::string& dataDirectory, const SelfCheckOptions& options,
                        std::ostream& out);

}  // namespace tabscatter::cli
