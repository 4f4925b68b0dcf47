#include "scatter_table_store.h"

#include <cstring>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace tabscatter {

ScatterTableStore scatterTableStore{};

namespace {

// Guards the load only. A flag rather than a mutex: it is constant-initialised and has no
// destructor, so loading and unloading the library run no code of its own on any platform.
std::atomic_flag loadInProgress = ATOMIC_FLAG_INIT;

// The files are little-endian and read straight into the store, without parsing.
static_assert(sizeof(double) == 8 && sizeof(float) == 4);

bool ReadTableFile(const char* name, int index) {
#if !defined(_WIN32)
    // Only a regular file can hold a table: opening a FIFO in its place would wait for a
    // writer for ever, inside the host's call.
    struct stat status;
    if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
#endif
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

bool LoadScatterTables(const char* dataDirectory) {
    if (std::strlen(dataDirectory) > MaxDataDirectoryLength) return false;

    // Callers that found the store not loaded wait here while one of them reads the files;
    // the rest then find the work done. A failed load leaves `loaded` at 0, so the partly
    // overwritten arrays are never read.
    while (loadInProgress.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    bool loaded = scatterTableStore.loaded.load(std::memory_order_relaxed) != 0;
    if (!loaded && ReadAllTables(dataDirectory)) {
        scatterTableStore.loaded.store(1, std::memory_order_release);
        loaded = true;
    }
    loadInProgress.clear(std::memory_order_release);
    return loaded;
}

}  // namespace tabscatter
