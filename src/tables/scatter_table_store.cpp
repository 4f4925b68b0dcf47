#include "scatter_table_store.h"

#include <cstring>
#include <mutex>

namespace tabscatter {

ScatterTableStore scatterTableStore{};

namespace {

std::mutex loadMutex;

// The files are little-endian and read straight into the store, without parsing.
static_assert(sizeof(double) == 8 && sizeof(float) == 4);

bool ReadTableFile(const char* name, int index) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    const bool complete =
        std::fread(scatterTableStore.polarQuantiles[index], sizeof(double), PolarQuantileCount,
                   file) == PolarQuantileCount &&
        std::fread(&scatterTableStore.smallAngleCoefficient[index], sizeof(double), 1, file) ==
            1 &&
        std::fread(scatterTableStore.azimuthQuantiles[index], sizeof(float), AzimuthValueCount,
                   file) == AzimuthValueCount;
    std::fclose(file);
    return complete;
}

bool ReadAllTables(const char* dataDirectory) {
    for (int index = 0; index < TableCount; ++index) {
        char name[TableFileNameSize];
        if (!FormatTableFileName(name, dataDirectory, TableIdForIndex(index))) return false;
        if (!ReadTableFile(name, index)) return false;
    }
    return true;
}

}  // namespace

bool LoadScatterTables(const char (&dataDirectoryArea)[DataDirectoryAreaSize]) {
    const void* end = std::memchr(dataDirectoryArea, '\0', DataDirectoryAreaSize);
    if (!end || static_cast<const char*>(end) - dataDirectoryArea >
                    static_cast<std::ptrdiff_t>(MaxDataDirectoryLength))
        return false;

    // Callers that found the store not loaded queue here; the first one reads the files
    // and the rest find the work done. A failed load leaves `loaded` at 0, so the partly
    // overwritten arrays are never read.
    std::lock_guard<std::mutex> lock(loadMutex);
    if (scatterTableStore.loaded.load(std::memory_order_relaxed)) return true;
    if (!ReadAllTables(dataDirectoryArea)) return false;
    scatterTableStore.loaded.store(1, std::memory_order_release);
    return true;
}

}  // namespace tabscatter
