#include "table_selection.h"

#include <array>
#include <cstdint>

#include "scatter_table_store.h"

namespace tabscatter {

namespace {

// The storage index of every valid id, looked up: one load, where the index computed from
// the id waits for a division and two products, between the table choice and everything
// that reads the table.
constexpr std::array<std::int8_t, MaxTableId + 1> IndexOfIdTable() {
    std::array<std::int8_t, MaxTableId + 1> indexOfId{};
    for (int index = 0; index < TableCount; ++index)
        indexOfId[TableIdForIndex(index)] = static_cast<std::int8_t>(index);
    return indexOfId;
}
constexpr std::array<std::int8_t, MaxTableId + 1> IndexOfId = IndexOfIdTable();

}  // namespace

TableSelection PointAtTable(int id) {
    const int index = IndexOfId[id];
    return {id, scatterTableStore.smallAngleCoefficient[index],
            scatterTableStore.polarQuantiles[index], scatterTableStore.azimuthQuantiles[index]};
}

}  // namespace tabscatter
