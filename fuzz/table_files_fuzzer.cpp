// Arbitrary table files. The input edits a sound table set file by file (removes a
// file, puts a folder in its place, cuts it short or makes it longer, writes any values,
// NaN, infinities, negative, decreasing or huge, into its polar quantiles, small-angle
// coefficient, azimuth rows or anywhere at all), chooses how the data directory arrives
// and adds rays of its own. A freshly reset plug-in then loads the set and scatters rays
// through every table. Besides the checks after every call:
// - the load succeeds exactly when every file is there with at least 81,680 bytes and
//   the directory string fits;
// - a loaded store holds exactly the first 81,680 bytes of each file;
// - a failed load refuses and leaves the store not loaded, and a sound folder given
//   afterwards loads, with nothing of the failed attempt left in the store.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "plugin_reset.h"
#include "ray_seeds.h"
#include "scatter_checks.h"
#include "scatter_table.h"
#include "scratch_tables.h"
#include "tables/scatter_table_store.h"

using namespace tabscatter;
using namespace tabscatter::fuzz;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Values at the edges of what the sampling treats specially: the cap at 64.83 degrees,
// the last azimuth row at 55, supplements above 90, a coefficient past 200 (no small
// angle at all), negative and undefined angles.
constexpr double InterestingValues[] = {NaN,  Inf,   -Inf,   0.0,   -0.0,  -1.0,   1e-310,
                                        1e308, -1e308, 55.9, 56.0, 64.83, 64.84, 90.0,
                                        115.2, 180.0, 200.0, 201.0, 360.0, 361.0, 1e9};

enum class FileKind { Regular, Missing, Folder };

struct TableFile {
    FileKind kind = FileKind::Regular;
    std::vector<unsigned char> bytes;
};

struct Scratch {
    std::string soundDirectory;  // the sound set, never changed: the repair
    std::string workDirectory;   // the input's set
    std::vector<unsigned char> sound[TableCount];
    FileKind onDisk[TableCount];     // what the work folder holds now
    bool differsFromSound[TableCount];
};

Scratch* scratch = nullptr;

[[noreturn]] void Fail(const char* broken) {
    std::fprintf(stderr, "table_files_fuzzer: %s\n", broken);
    std::abort();
}

double NextDouble(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return input.PickValueInArray(InterestingValues);
    double value = 0.0;
    const std::vector<std::uint8_t> bits = input.ConsumeBytes<std::uint8_t>(sizeof value);
    if (!bits.empty()) std::memcpy(&value, bits.data(), bits.size());
    return value;
}

// Writes `value` at `offset`, as far as the file reaches.
template <typename Value>
void Put(std::vector<unsigned char>& bytes, std::size_t offset, Value value) {
    if (offset >= bytes.size()) return;
    std::memcpy(&bytes[offset], &value, std::min(sizeof value, bytes.size() - offset));
}

void EditTable(FuzzedDataProvider& input, TableFile& file) {
    switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0:
            file.kind = FileKind::Missing;
            break;
        case 1:
            file.kind = FileKind::Folder;
            break;
        case 2: {  // shorter or longer, the new bytes all alike
            const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, TableFileSize + 1024);
            file.bytes.resize(size, input.ConsumeIntegral<std::uint8_t>());
            break;
        }
        case 3: {  // some polar quantiles
            const int first = input.ConsumeIntegralInRange(0, PolarQuantileCount - 1);
            const int count = input.ConsumeIntegralInRange(1, PolarQuantileCount - first);
            for (int i = first; i < first + count; ++i)
                Put(file.bytes, PolarQuantilesOffset + 8 * i, NextDouble(input));
            break;
        }
        case 4:  // all polar quantiles on a line, rising, falling or flat
        {
            const double from = NextDouble(input), to = NextDouble(input);
            for (int i = 0; i < PolarQuantileCount; ++i)
                Put(file.bytes, PolarQuantilesOffset + 8 * i, from + (to - from) * (i / 100.0));
            break;
        }
        case 5:
            Put(file.bytes, SmallAngleCoefficientOffset, NextDouble(input));
            break;
        case 6: {  // part of one azimuth row
            const int row = input.ConsumeIntegralInRange(0, AzimuthRowCount - 1);
            const int first = input.ConsumeIntegralInRange(0, AzimuthColumnCount - 1);
            const int count = input.ConsumeIntegralInRange(1, AzimuthColumnCount - first);
            for (int column = first; column < first + count; ++column)
                Put(file.bytes, AzimuthQuantileOffset(row, column),
                    static_cast<float>(NextDouble(input)));
            break;
        }
        case 7: {  // every azimuth row on the same line
            const double from = NextDouble(input), to = NextDouble(input);
            for (int row = 0; row < AzimuthRowCount; ++row)
                for (int column = 0; column < AzimuthColumnCount; ++column)
                    Put(file.bytes, AzimuthQuantileOffset(row, column),
                        static_cast<float>(from + (to - from) * (column / 360.0)));
            break;
        }
        default: {  // raw bytes anywhere
            const std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, TableFileSize - 1);
            const std::vector<std::uint8_t> raw =
                input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 64));
            for (std::size_t i = 0; i < raw.size(); ++i) Put(file.bytes, offset + i, raw[i]);
            break;
        }
    }
}

// Brings the work folder to the edited set, rewriting only what changed since the last
// input.
void SyncWorkFolder(const std::map<int, TableFile>& edited) {
    for (int index = 0; index < TableCount; ++index) {
        const auto found = edited.find(index);
        if (found == edited.end() && !scratch->differsFromSound[index]) continue;
        const TableFile sound{FileKind::Regular, scratch->sound[index]};
        const TableFile& file = found == edited.end() ? sound : found->second;

        const std::string path = tools::TableFilePath(scratch->workDirectory, TableIdForIndex(index));
        if (scratch->onDisk[index] == FileKind::Folder) rmdir(path.c_str());
        if (scratch->onDisk[index] == FileKind::Regular && file.kind != FileKind::Regular)
            unlink(path.c_str());
        const bool written =
            file.kind == FileKind::Missing ||
            (file.kind == FileKind::Folder && mkdir(path.c_str(), 0755) == 0) ||
            (file.kind == FileKind::Regular &&
             WriteFileBytes(path, file.bytes.data(), file.bytes.size()));
        if (!written) Fail("cannot write the work folder");
        scratch->onDisk[index] = file.kind;
        scratch->differsFromSound[index] = found != edited.end();
    }
}

// The 400 bytes of the data directory area, and whether the plug-in may load from them.
struct DirectoryArea {
    char bytes[DataDirectoryAreaSize];
    bool fits;
};

DirectoryArea MakeDirectoryArea(FuzzedDataProvider& input, const std::string& directory) {
    DirectoryArea area{};
    std::memcpy(area.bytes, directory.c_str(), directory.size());
    area.fits = true;
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 1: {  // trailing separators up to any length: the same folder, if it fits
            const std::size_t length =
                input.ConsumeIntegralInRange<std::size_t>(directory.size(), DataDirectoryAreaSize - 1);
            std::memset(area.bytes + directory.size(), '/', length - directory.size());
            area.fits = length <= MaxDataDirectoryLength;
            break;
        }
        case 2:  // no NUL in the whole area
            std::memset(area.bytes + directory.size(), '/', sizeof area.bytes - directory.size());
            area.fits = false;
            break;
        case 3: {  // anything after the NUL
            const std::vector<std::uint8_t> tail =
                input.ConsumeBytes<std::uint8_t>(sizeof area.bytes - directory.size() - 1);
            if (!tail.empty()) std::memcpy(area.bytes + directory.size() + 1, tail.data(), tail.size());
            break;
        }
        default:
            break;
    }
    return area;
}

RayArray RayWithArea(const DirectoryArea& area) {
    RayArray ray{};
    ray[RayElement::N] = 1.0;
    ray[RayElement::Nz] = 1.0;
    ray[RayElement::TransmissionParameter] = 0.5;
    std::memcpy(reinterpret_cast<char*>(ray.data()) + DataDirectoryByteOffset, area.bytes,
                sizeof area.bytes);
    return ray;
}

void CheckStoreHolds(const std::vector<unsigned char>& bytes, int index) {
    const bool same =
        std::memcmp(scatterTableStore.polarQuantiles[index], &bytes[PolarQuantilesOffset],
                    sizeof scatterTableStore.polarQuantiles[index]) == 0 &&
        std::memcmp(&scatterTableStore.smallAngleCoefficient[index],
                    &bytes[SmallAngleCoefficientOffset], sizeof(double)) == 0 &&
        std::memcmp(scatterTableStore.azimuthQuantiles[index], &bytes[AzimuthQuantilesOffset],
                    sizeof scatterTableStore.azimuthQuantiles[index]) == 0;
    if (!same) Fail("the store does not hold the first 81,680 bytes of a table file");
}

// One ray inside each table cell, in all four quadrants in turn, so that every table
// serves some of them.
void ScatterThroughEveryTable(const RayArray& base, std::uint32_t runSeed) {
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        const double theta = (5.0 * (id / 100 - 1) + 2.5) * Pi / 180.0;
        const double phi = (15.0 * (id % 100 - 1) + 7.5 + 90.0 * (index % 4)) * Pi / 180.0;
        RayArray ray = base;
        ray[RayElement::L] = std::sin(theta) * std::cos(phi);
        ray[RayElement::M] = std::sin(theta) * std::sin(phi);
        ray[RayElement::N] = std::cos(theta);
        ray[RayElement::Seed] = standin::RaySeed(runSeed, index);
        ScatterAndCheck(ray);
    }
}

RayArray FuzzedRay(FuzzedDataProvider& input, const RayArray& base) {
    RayArray ray = base;
    if (input.ConsumeBool()) {  // anything at all
        for (int element : {RayElement::L, RayElement::M, RayElement::N, RayElement::Nx,
                            RayElement::Ny, RayElement::Nz, RayElement::Seed,
                            RayElement::TransmissionParameter})
            ray[element] = NextDouble(input);
    } else {  // a unit direction up to 30 degrees off the axis, normal either way up
        const double theta = input.ConsumeFloatingPointInRange(0.0, 30.0) * Pi / 180.0;
        const double phi = input.ConsumeFloatingPointInRange(-180.0, 180.0) * Pi / 180.0;
        ray[RayElement::L] = std::sin(theta) * std::cos(phi);
        ray[RayElement::M] = std::sin(theta) * std::sin(phi);
        ray[RayElement::N] = std::cos(theta);
        ray[RayElement::Nz] = input.ConsumeBool() ? 1.0 : -1.0;
        ray[RayElement::Seed] = input.ConsumeIntegral<std::uint32_t>();
    }
    return ray;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new Scratch{};
    scratch->soundDirectory = MakeScratchDirectory("sound-tables");
    scratch->workDirectory = MakeScratchDirectory("fuzzed-tables");
    if (scratch->soundDirectory.empty() || scratch->workDirectory.empty() ||
        !WriteSoundTableSet(scratch->soundDirectory) ||
        !WriteSoundTableSet(scratch->workDirectory))
        Fail("cannot write the sound table sets");
    for (int index = 0; index < TableCount; ++index) {
        scratch->sound[index] = SoundTableBytes(TableIdForIndex(index));
        scratch->onDisk[index] = FileKind::Regular;
        scratch->differsFromSound[index] = false;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);

    std::map<int, TableFile> edited;
    const int editCount = input.ConsumeIntegralInRange(0, 4);
    for (int e = 0; e < editCount; ++e) {
        const int index = input.ConsumeIntegralInRange(0, TableCount - 1);
        auto [file, added] = edited.try_emplace(index);
        if (added) file->second.bytes = scratch->sound[index];
        EditTable(input, file->second);
    }
    SyncWorkFolder(edited);
    const DirectoryArea area = MakeDirectoryArea(input, scratch->workDirectory);
    bool loadable = area.fits;
    for (const auto& [index, file] : edited)
        loadable = loadable && file.kind == FileKind::Regular && file.bytes.size() >= TableFileSize;

    ResetPluginState();
    const RayArray base = RayWithArea(area);

    // A call refused for its normal neither reads the directory nor loads.
    RayArray tilted = base;
    tilted[RayElement::Nz] = 0.5;
    ScatterAndCheck(tilted);
    if (ScatterTablesLoaded()) Fail("a call refused for its normal loaded the tables");

    const CallOutcome loading = ScatterAndCheck(base);
    if (ScatterTablesLoaded() != loadable)
        Fail(loadable ? "a complete table set did not load" : "a broken table set loaded");

    if (!loadable) {
        if (loading.status != -1) Fail("a failed load served a ray");
        ScatterAndCheck(base);
        if (ScatterTablesLoaded()) Fail("a broken table set loaded on the second try");
        // The user mends the folder: the next call loads it, without a restart.
        DirectoryArea sound{};
        std::memcpy(sound.bytes, scratch->soundDirectory.c_str(), scratch->soundDirectory.size());
        if (ScatterAndCheck(RayWithArea(sound)).status != 0 || !ScatterTablesLoaded())
            Fail("a sound folder did not load after a failed load");
        for (int index = 0; index < TableCount; ++index) CheckStoreHolds(scratch->sound[index], index);
        return 0;
    }

    for (int index = 0; index < TableCount; ++index) {
        const auto found = edited.find(index);
        CheckStoreHolds(found == edited.end() ? scratch->sound[index] : found->second.bytes, index);
    }
    ScatterThroughEveryTable(base, input.ConsumeIntegral<std::uint32_t>());
    const int rayCount = input.ConsumeIntegralInRange(0, 4);
    for (int r = 0; r < rayCount; ++r) ScatterAndCheck(FuzzedRay(input, base));
    return 0;
}
