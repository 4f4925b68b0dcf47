#include "trace_csv.h"

#include <cstdio>
#include <fstream>

namespace tabscatter::cli {

bool WriteTraceCsv(const std::string& path, const TracePrediction& prediction,
                   const TraceCounts& counts, std::string& error) {
    std::ofstream out(path);
    if (!out) {
        error = path + ": cannot open for writing";
        return false;
    }
    const AngleHistogram& histogram = counts.angles;
    const std::vector<double> predicted = PredictedBinShares(prediction, histogram);
    const double width = histogram.binWidthDegrees;
    const double accepted = static_cast<double>(counts.accepted);
    out << "angle_from_deg,angle_to_deg,traced_rays,traced_per_deg,predicted_per_deg\n";
    for (std::size_t bin = 0; bin < histogram.counts.size(); ++bin) {
        char line[160];
        std::snprintf(line, sizeof line, "%.6g,%.6g,%llu,%.8g,%.8g\n", width * bin,
                      width * (bin + 1), static_cast<unsigned long long>(histogram.counts[bin]),
                      accepted > 0 ? histogram.counts[bin] / (accepted * width) : 0.0,
                      predicted[bin] / width);
        out << line;
    }
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace tabscatter::cli
