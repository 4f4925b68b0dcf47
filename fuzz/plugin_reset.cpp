#include "plugin_reset.h"

#include <cstring>

#include "tables/scatter_table_store.h"

namespace tabscatter::fuzz {

void ResetPluginState() {
    scatterTableStore.loaded.store(0);
    std::memset(scatterTableStore.polarQuantiles, 0, sizeof scatterTableStore.polarQuantiles);
    std::memset(scatterTableStore.smallAngleCoefficient, 0,
                sizeof scatterTableStore.smallAngleCoefficient);
    std::memset(scatterTableStore.azimuthQuantiles, 0, sizeof scatterTableStore.azimuthQuantiles);
}

}  // namespace tabscatter::fuzz
