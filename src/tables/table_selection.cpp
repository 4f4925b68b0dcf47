#include "table_selection.h"

#include "scatter_table_store.h"

namespace tabscatter {

TableSelection PointAtTable(int id) {
    const int index = TableIndexForId(id);
    return {id, scatterTableStore.smallAngleCoefficient[index],
            scatterTableStore.polarQuantiles[index], scatterTableStore.azimuthQuantiles[index]};
}

}  // namespace tabscatter
