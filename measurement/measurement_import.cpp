#include "measurement_import.h"

#include <algorithm>
#include <memory>

#include "import_cone.h"
#include "import_report.h"
#include "number_text.h"
#include "table_check.h"
#include "table_from_bsdf.h"

namespace tabscatter::tools {

bool ImportTables(const Measurement& measurement, const ImportOptions& options,
                  ImportResult& result, std::string& error) {
    LobeOptions lobeOptions = options.lobes;
    lobeOptions.threads = std::max(lobeOptions.threads, options.threads);
    const std::shared_ptr<const MeasuredLobes> lobes =
        BuildMeasuredLobes(measurement, lobeOptions, error);
    if (!lobes) return false;

    result = ImportResult{};
    result.report.resize(TableCount);
    std::vector<std::string> problems(TableCount);
    std::vector<LobeBlend> blends(TableCount);
    result.tables = TablesOnThreads(
        options.threads,
        [&](int index) {
            const int id = TableIdForIndex(index);
            const Incidence incidence = IncidenceOfTable(id);
            const Direction incident = DirectionAt(incidence.polarDegrees, incidence.azimuthDegrees);
            LobeBlend& blend = blends[index];
            blend = BlendFor(*lobes, incidence);
            const PowerProfile profile = ProfileOf(blend, incident);
            ImportedTable& report = result.report[index];
            report = {id, OriginText(blend), 0.0, 0.0};
            if (!(profile.total > 0.0)) {
                problems[index] = "no measured power reaches the hemisphere at this incidence";
                return ScatterTable{};
            }
            const ConeChoice cone = ChooseCone(profile, options.coneDegrees);
            report.coneDegrees = cone.coneDegrees;
            report.droppedShare = cone.droppedShare;
            if (!(cone.keptPower > 0.0)) {
                problems[index] = "no measured power lies within the cone of " +
                                  Number(cone.coneDegrees) + " deg";
                return ScatterTable{};
            }
            return TableFromBsdf(
                [&blend](double dl, double dm) { return BlendValue(blend, dl, dm); }, incidence,
                cone.coneDegrees, cone.featureDegrees);
        },
        options.progress);

    for (int index = 0; index < TableCount; ++index) {
        if (problems[index].empty()) {
            const std::vector<std::string> faults = TableProblems(result.tables[index]);
            if (!faults.empty()) problems[index] = "came out unsound: " + faults[0];
        }
        if (!problems[index].empty()) {
            error = TableProblemText(measurement, result.report[index], problems[index]);
            return false;
        }
    }
    result.notes = ImportNotes(measurement, *lobes);
    result.warnings = ImportWarnings(*lobes, blends, result.report);
    return true;
}

}  // namespace tabscatter::tools
