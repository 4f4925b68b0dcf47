// A view of one table in the store: what a call reads of the table it chose.
#pragma once

#include "table_format.h"

namespace tabscatter {

struct TableSelection {
    int tableId;
    double smallAngleCoefficient;
    const double* polarQuantiles;                         // 101 entries
    const float (*azimuthQuantiles)[AzimuthColumnCount];  // 56 rows
};

// The view of the table at storage index `index` (TableIndexForId, 0 to 34; the caller
// guarantees it) in the store.
TableSelection PointAtTableIndex(int index);

// The view of table `id` (one of the 35 valid ids; the caller guarantees it).
inline TableSelection PointAtTable(int id) { return PointAtTableIndex(TableIndexForId(id)); }

}  // namespace tabscatter
