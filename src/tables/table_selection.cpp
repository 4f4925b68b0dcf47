#include "table_selection.h"

#include "host/per_thread.h"
#include "scatter_table_store.h"

namespace tabscatter {

namespace {
TABSCATTER_PER_THREAD TableSelection tableSelection{};
}

const TableSelection& CurrentTableSelection() { return tableSelection; }

void PointAtTable(int id) {
    if (id != tableSelection.lastTableId) {
        const int index = TableIndexForId(id);
        tableSelection.smallAngleCoefficient = scatterTableStore.smallAngleCoefficient[index];
        tableSelection.polarQuantiles = scatterTableStore.polarQuantiles[index];
        tableSelection.azimuthQuantiles = scatterTableStore.azimuthQuantiles[index];
    }
    tableSelection.lastTableId = id;
}

}  // namespace tabscatter
