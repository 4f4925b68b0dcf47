/*
 * Builds a view that points into the loaded store at one storage index, together with its table
 * id.
 */
#include "table_selection.h"

#include "scatter_table_store.h"

namespace tabscatter {

TableSelection PointAtTableIndex(int index) {
    return {TableIdForIndex(index), scatterTableStore.smallAngleCoefficient[index],
            scatterTableStore.polarQuantiles[index], scatterTableStore.azimuthQuantiles[index]};
}

}  // namespace tabscatter
