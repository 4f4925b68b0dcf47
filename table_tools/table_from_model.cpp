#include "table_from_model.h"

#include <cmath>

#include "table_from_bsdf.h"

namespace tabscatter::tools {

ScatterTable TableFromModel(const ScatterModel& model, const Incidence& incident) {
    return TableFromBsdf(
        [&model](double dl, double dm) {
            return ProjectedDensity(model, std::sqrt(dl * dl + dm * dm));
        },
        incident, model.coneDegrees, FeatureScaleDegrees(model));
}

std::vector<ScatterTable> ModelTableSet(const ScatterModel& model, int threads) {
    return TablesOnThreads(threads, [&model](int index) {
        return TableFromModel(model, IncidenceOfTable(TableIdForIndex(index)));
    });
}

}  // namespace tabscatter::tools
