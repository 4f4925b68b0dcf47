// The current table: a per-thread cache of the table that the last accepted call chose.
#pragma once

#include "table_format.h"

namespace tabscatter {

struct TableSelection {
    int lastTableId;  // 0 names no table
    double smallAngleCoefficient;
    const double* polarQuantiles;                      // 101 entries
    const float (*azimuthQuantiles)[AzimuthColumnCount];  // 56 rows
};

// Per thread, so that a call on one thread never sees another thread's choice.
const TableSelection& CurrentTableSelection();

// Makes table `id` (one of the 35 valid ids; the caller guarantees it) current.
void PointAtTable(int id);

}  // namespace tabscatter
