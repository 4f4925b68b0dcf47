// The scatter table file format and the table id grid: the one definition that the
// plug-in's loader, the table tools and the test fixtures all share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tabscatter {

// A table file is headerless: three fields back to back, little-endian IEEE 754.
inline constexpr int PolarQuantileCount = 101;  // cumulative percent 0..100
inline constexpr int AzimuthRowCount = 56;      // whole-degree polar angles 0..55
inline constexpr int AzimuthColumnCount = 361;  // cumulative fraction j/360, j = 0..360
inline constexpr int AzimuthValueCount = AzimuthRowCount * AzimuthColumnCount;

inline constexpr std::size_t PolarQuantilesOffset = 0;
inline constexpr std::size_t SmallAngleCoefficientOffset =
    PolarQuantilesOffset + PolarQuantileCount * sizeof(double);
inline constexpr std::size_t AzimuthQuantilesOffset =
    SmallAngleCoefficientOffset + sizeof(double);
inline constexpr std::size_t TableFileSize =
    AzimuthQuantilesOffset + AzimuthValueCount * sizeof(float);

static_assert(SmallAngleCoefficientOffset == 808);
static_assert(AzimuthQuantilesOffset == 816);
static_assert(TableFileSize == 81680);

// File offset of row r, column j of the azimuth quantiles.
constexpr std::size_t AzimuthQuantileOffset(int row, int column) {
    return AzimuthQuantilesOffset +
           sizeof(float) * static_cast<std::size_t>(AzimuthColumnCount * row + column);
}

// The grid: TableId = 100 * polar band + azimuth band. Polar band p stands for an
// incident polar angle of 5(p - 1) degrees, azimuth band a for a folded azimuth of 15(a - 1).
inline constexpr int PolarBandCount = 5;
inline constexpr int AzimuthBandCount = 7;
inline constexpr int TableCount = PolarBandCount * AzimuthBandCount;
inline constexpr int MaxTableId = 100 * PolarBandCount + AzimuthBandCount;
inline constexpr double PolarBandWidthDegrees = 5.0;
inline constexpr double AzimuthBandWidthDegrees = 15.0;

constexpr bool IsValidTableId(int id) {
    const int polarBand = id / 100;
    const int azimuthBand = id % 100;
    return polarBand >= 1 && polarBand <= PolarBandCount && azimuthBand >= 1 &&
           azimuthBand <= AzimuthBandCount;
}

// The table id of the grid node at a polar and an azimuth band, or 0 when no table lies
// there: beyond the 25-degree edge (polar band 6 and up), or off the grid, where a direction
// that is no unit vector can land.
constexpr int TableIdOfBands(int polarBand, int azimuthBand) {
    const bool onGrid = polarBand >= 1 && polarBand <= PolarBandCount && azimuthBand >= 1 &&
                        azimuthBand <= AzimuthBandCount;
    return onGrid ? 100 * polarBand + azimuthBand : 0;
}

// Storage index 7(p - 1) + (a - 1) of the table at polar band p and azimuth band a, which is
// also the order in which files are loaded.
constexpr int TableIndexOfBands(int polarBand, int azimuthBand) {
    return AzimuthBandCount * (polarBand - 1) + (azimuthBand - 1);
}

constexpr int TableIndexForId(int id) { return TableIndexOfBands(id / 100, id % 100); }

constexpr int TableIdForIndex(int index) {
    return 100 * (index / AzimuthBandCount + 1) + index % AzimuthBandCount + 1;
}

static_assert(TableIndexForId(101) == 0 && TableIndexForId(507) == 34);
static_assert(TableIdForIndex(0) == 101 && TableIdForIndex(20) == 307);

// File names: the data directory, unchanged, followed by the name tail: a separator, the
// table name with the platform's separators, the id and ".bin". The table name is a build
// option (safe characters, '/' between folders), so that a second plug-in built with another
// name serves a table set of its own beside the first. The host's own file system separates
// with a backslash.
#if !defined(TABSCATTER_TABLE_NAME)
#define TABSCATTER_TABLE_NAME "ZUL/KORIVAT2417"
#endif
inline constexpr char DefaultTableName[] = TABSCATTER_TABLE_NAME;
inline constexpr std::size_t MaxTableNameLength = 64;
static_assert(sizeof DefaultTableName - 1 >= 1 && sizeof DefaultTableName - 1 <= MaxTableNameLength);

#if defined(_WIN32)
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

struct TableNameTailPrefixText {
    char text[sizeof DefaultTableName + 1];
};
constexpr TableNameTailPrefixText MakeTableNameTailPrefix() {
    TableNameTailPrefixText prefix{};
    prefix.text[0] = PathSeparator;
    for (std::size_t i = 0; i < sizeof DefaultTableName; ++i)
        prefix.text[i + 1] = DefaultTableName[i] == '/' ? PathSeparator : DefaultTableName[i];
    return prefix;
}
inline constexpr TableNameTailPrefixText tableNameTailPrefix = MakeTableNameTailPrefix();
inline constexpr const char* TableNameTailPrefix = tableNameTailPrefix.text;

// Every id of the grid has three digits, so "%3d" adds no blank.
inline constexpr std::size_t TableIdDigits = 3;
static_assert(TableIdForIndex(0) >= 100 && MaxTableId < 1000);

// The name tail of a table name: separator, name, the id's digits, ".bin".
constexpr std::size_t TableNameTailLengthFor(std::size_t tableNameLength) {
    return 1 + tableNameLength + TableIdDigits + (sizeof ".bin" - 1);
}
inline constexpr std::size_t TableNameTailLength = TableNameTailLengthFor(sizeof DefaultTableName - 1);

// The longest data directory still leaves room for the name tail and its NUL in a
// 400-byte name.
inline constexpr std::size_t TableFileNameSize = 400;
constexpr std::size_t MaxDataDirectoryLengthFor(std::size_t tableNameLength) {
    return TableFileNameSize - 1 - TableNameTailLengthFor(tableNameLength);
}
inline constexpr std::size_t MaxDataDirectoryLength =
    MaxDataDirectoryLengthFor(sizeof DefaultTableName - 1);
static_assert(TableNameTailLengthFor(15) == 23 && MaxDataDirectoryLengthFor(15) == 376);

// Forms the name of table `id` below `dataDirectory`. Returns false when it does not fit.
inline bool FormatTableFileName(char (&name)[TableFileNameSize], const char* dataDirectory,
                                int id) {
    const int written = std::snprintf(name, sizeof name, "%s%s%3d.bin", dataDirectory,
                                      TableNameTailPrefix, id);
    return written > 0 && static_cast<std::size_t>(written) < sizeof name;
}

}  // namespace tabscatter
