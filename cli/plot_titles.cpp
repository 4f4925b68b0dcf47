#include "plot_titles.h"

#include <algorithm>
#include <cstdio>

#include "trace_report.h"

namespace tabscatter::cli {

namespace {
// Characters, not bytes: a UTF-8 continuation byte starts none.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}
}  // namespace

std::string ShortPath(const std::string& path, std::size_t maxCharacters) {
    if (CharacterCount(path) <= maxCharacters) return path;
    const std::string ellipsis = "\xE2\x80\xA6/";  // "…/"
    // The tail from a separator on, grown a component at a time while it fits.
    std::size_t cut = path.find_last_of("/\\", path.size() > 1 ? path.size() - 2 : 0);
    if (cut == std::string::npos) return path;
    for (std::size_t next; cut > 0; cut = next) {
        next = path.find_last_of("/\\", cut - 1);
        if (next == std::string::npos ||
            CharacterCount(path.substr(next + 1)) + 2 > maxCharacters)
            break;
    }
    return ellipsis + path.substr(cut + 1);
}

namespace {

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g°", value);
    return text;
}

std::string Percent(double part, double whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", whole > 0.0 ? 100.0 * part / whole : 0.0);
    return text;
}

}  // namespace

TracePlotTitle TitleOfTracePlot(const TraceSetup& setup, const TracePrediction& prediction,
                                const TraceCounts& counts) {
    const tools::Incidence incidence = tools::IncidenceOf(setup.incident);
    TracePlotTitle title;
    title.heading = "tabscatter trace of " + ShortPath(setup.dataDirectory, TitlePathCharacters) +
                    ":  incidence " + Degrees(incidence.polarDegrees) +
                    " from the z axis at azimuth " + Degrees(incidence.azimuthDegrees);
    const std::uint64_t all = counts.accepted + counts.refused;
    title.figures = WithThousands(all) + " rays:  " +
                    Percent(double(counts.accepted), double(all)) + " accepted,  " +
                    Percent(double(counts.refused), double(all)) + " refused";
    const std::vector<FaultyTable>& faulty = prediction.faultyTables;
    if (!faulty.empty()) {
        double share = 0.0;
        std::string ids;
        for (std::size_t k = 0; k < faulty.size(); ++k) {
            share += faulty[k].share;
            ids += (k ? ", " : "") + std::to_string(faulty[k].id);
        }
        const bool one = faulty.size() == 1;
        title.warning = (one ? "Faulty table " : "Faulty tables ") + ids +
                        (one ? " serves " : " serve ") + Percent(share, 1.0) +
                        " of the rays: tabscatter check names the faults";
    }
    return title;
}

std::string ComparePlotHeading(const TraceSetup& setup, const std::string& measurementFile) {
    const tools::Incidence incidence = tools::IncidenceOf(setup.incident);
    return "tabscatter trace of " + ShortPath(setup.dataDirectory, TitlePathCharacters) +
           " against " + ShortPath(measurementFile, TitlePathCharacters) + ":  incidence " +
           Degrees(incidence.polarDegrees) + ", azimuth " + Degrees(incidence.azimuthDegrees);
}

}  // namespace tabscatter::cli
