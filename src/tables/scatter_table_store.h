// The 35 scatter tables, read once from their files and then only read.
#pragma once

#include <atomic>

#include "table_format.h"

namespace tabscatter {

// Parallel arrays indexed by storage index (TableIndexForId). `loaded` is set, with
// release order, only after every table has been read in full.
struct ScatterTableStore {
    std::atomic<int> loaded;
    double polarQuantiles[TableCount][PolarQuantileCount];
    double smallAngleCoefficient[TableCount];
    float azimuthQuantiles[TableCount][AzimuthRowCount][AzimuthColumnCount];
};

extern ScatterTableStore scatterTableStore;

inline bool ScatterTablesLoaded() {
    return scatterTableStore.loaded.load(std::memory_order_acquire) != 0;
}

// Reads all 35 tables below `dataDirectory`, a NUL-terminated string. Returns false, leaving
// the store not loaded, when the directory is longer than MaxDataDirectoryLength, or when any
// file is missing or short; a later call tries again. Safe to call from many threads at
// once: only one of them reads the files.
bool LoadScatterTables(const char* dataDirectory);

}  // namespace tabscatter
