#include "scratch_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "scatter_table.h"

namespace tabscatter::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr double Pi = 3.14159265358979323846;

std::vector<std::string>& ScratchDirectories() {
    static std::vector<std::string> directories;
    return directories;
}

void RemoveScratchDirectories() {
    std::error_code ec;
    for (const std::string& directory : ScratchDirectories()) fs::remove_all(directory, ec);
}

}  // namespace

std::vector<unsigned char> SoundTableBytes(int id) {
    const int index = TableIndexForId(id);
    tools::ScatterTable table;
    const double widestDegrees = 10.0 + 2.0 * index;
    for (int i = 0; i < PolarQuantileCount; ++i)
        table.polarQuantiles[i] = widestDegrees * std::pow(i / 100.0, 1.5);
    // 1 - cos(first percentile) = coefficient / 100: the small-angle cap meets the table.
    table.smallAngleCoefficient = 100.0 * (1.0 - std::cos(table.polarQuantiles[1] * Pi / 180.0));
    for (int row = 0; row < AzimuthRowCount; ++row)
        for (int column = 0; column < AzimuthColumnCount; ++column)
            table.azimuth(row, column) = static_cast<float>(
                column + 10.0 * std::sin(2.0 * Pi * column / 360.0) * row / (AzimuthRowCount - 1));
    return tools::EncodeTable(table);
}

std::string MakeScratchDirectory(const char* purpose) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                            : fs::temp_directory_path();
    std::string pattern = (base / (std::string("tabscatter-") + purpose + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    if (ScratchDirectories().empty()) std::atexit(RemoveScratchDirectories);
    ScratchDirectories().push_back(pattern);
    return pattern;
}

bool WriteFileBytes(const std::string& path, const unsigned char* bytes, std::size_t size) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(file, bytes + done, size - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return close(file) == 0 && done == size;
}

bool WriteSoundTableSet(const std::string& directory) {
    std::error_code ec;
    fs::create_directories(fs::path(tools::TableFilePath(directory, 101)).parent_path(), ec);
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        const std::vector<unsigned char> bytes = SoundTableBytes(id);
        if (!WriteFileBytes(tools::TableFilePath(directory, id), bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

}  // namespace tabscatter::fuzz
