// The trace's picture in a build without cairo: the command says so before tracing.
#include "trace_plot.h"

namespace tabscatter::cli {

bool TracePlotsAvailable() { return false; }

bool WriteTracePlot(const std::string& path, const TraceSetup&, const TracePrediction&,
                    const TraceCounts&, std::string& error) {
    error = path + ": this build of tabscatter draws no pictures (it was built without cairo)";
    return false;
}

}  // namespace tabscatter::cli
