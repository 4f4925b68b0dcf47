#include "plugin_reset.h"

#include <cstring>

#include "tables/scatter_table_store.h"
#include "tables/table_selection.h"

namespace tabscatter::fuzz {

void ResetPluginState() {
    scatterTableStore.loaded.store(0);
    std::memset(scatterTableStore.polarQuantiles, 0, sizeof scatterTableStore.polarQuantiles);
    std::memset(scatterTableStore.smallAngleCoefficient, 0,
                sizeof scatterTableStore.smallAngleCoefficient);
    std::memset(scatterTableStore.azimuthQuantiles, 0, sizeof scatterTableStore.azimuthQuantiles);
    // The selection object itself is not const; its cached coefficient and pointers
    // would otherwise outlive the tables they were taken from.
    const_cast<TableSelection&>(CurrentTableSelection()) = TableSelection{};
}

}  // namespace tabscatter::fuzz
