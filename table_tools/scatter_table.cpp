/*
 * Turns a ScatterTable into the plug-in's table file bytes and back, and builds and checks the
 * names of a set's files. Every value passes through PutLittleEndian or GetLittleEndian, which
 * move the value's bits through an unsigned integer of the same size, low byte first, so the
 * file's byte order does not depend on the machine's. The byte offsets come from the format
 * header. WriteTableFile encodes a table and then writes it; ReadTableFile decodes only the first
 * TableFileSize bytes of a file.
 */
#include "scatter_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

namespace tabscatter::tools {

namespace fs = std::filesystem;

namespace {

template <typename Value>
void PutLittleEndian(unsigned char* out, Value value) {
    static_assert(sizeof(Value) == 4 || sizeof(Value) == 8);
    using Bits = std::conditional_t<sizeof(Value) == 8, std::uint64_t, std::uint32_t>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    // A double becomes 8 bytes and a float 4, with the least significant byte first.
    for (std::size_t i = 0; i < sizeof bits; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename Value>
Value GetLittleEndian(const unsigned char* in) {
    using Bits = std::conditional_t<sizeof(Value) == 8, std::uint64_t, std::uint32_t>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i) bits |= static_cast<Bits>(in[i]) << (8 * i);
    Value value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::string TableFilePath(const std::string& dataDirectory, int id,
                          const std::string& tableName) {
    // With id 12 and the name "ZUL/FROSTED", the result is dataDirectory, a separator, "ZUL", a
    // separator and "FROSTED12.bin": the id follows the stem directly and each '/' becomes
    // PathSeparator.
    std::string tail = PathSeparator + tableName;
    std::replace(tail.begin(), tail.end(), '/', PathSeparator);
    return dataDirectory + tail + std::to_string(id) + ".bin";
}

std::string TableNameProblem(const std::string& tableName) {
    // Each '/' must stand between two nonempty parts, so a leading, trailing or doubled '/' is
    // refused, and so is any '.', including "..".
    static const std::regex safe("[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*");
    if (tableName.empty() || tableName.size() > MaxTableNameLength)
        return "a table name has 1 to " + std::to_string(MaxTableNameLength) + " characters";
    if (!std::regex_match(tableName, safe))
        return "a table name is made of letters, digits, '_' and '-', with '/' between "
               "folders (such as ZUL/FROSTED)";
    return {};
}

std::vector<unsigned char> EncodeTable(const ScatterTable& table) {
    // The buffer is zero-filled, so any byte that no field covers is written as 0.
    std::vector<unsigned char> bytes(TableFileSize);
    for (int i = 0; i < PolarQuantileCount; ++i)
        PutLittleEndian(&bytes[PolarQuantilesOffset + 8 * i], table.polarQuantiles[i]);
    PutLittleEndian(&bytes[SmallAngleCoefficientOffset], table.smallAngleCoefficient);
    for (int row = 0; row < AzimuthRowCount; ++row)
        for (int column = 0; column < AzimuthColumnCount; ++column)
            PutLittleEndian(&bytes[AzimuthQuantileOffset(row, column)], table.azimuth(row, column));
    return bytes;
}

bool WriteTableFile(const std::string& path, const ScatterTable& table, std::string& error) {
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent folder to create.
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) {
        error = folder.string() + ": cannot create folder: " + ec.message();
        return false;
    }
    const std::vector<unsigned char> bytes = EncodeTable(table);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = path + ": cannot write table file";
        return false;
    }
    return true;
}

ReadStatus ReadTableFile(const std::string& path, ScatterTable& table, long long& fileSize) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::Missing;
    // A file longer than TableFileSize is read only up to that size, as the plug-in reads it, and
    // the rest is ignored.
    std::vector<unsigned char> bytes(TableFileSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::streamsize got = in.gcount();
    // A short read leaves eof and fail set, which would make the seek fail; clearing them lets the
    // file's full length be measured even when the file is short.
    in.clear();
    in.seekg(0, std::ios::end);
    fileSize = static_cast<long long>(in.tellg());
    // fileSize is set before this return so that the caller can report how long a short file is;
    // the table is left untouched.
    if (got < static_cast<std::streamsize>(TableFileSize)) return ReadStatus::Short;

    for (int i = 0; i < PolarQuantileCount; ++i)
        table.polarQuantiles[i] = GetLittleEndian<double>(&bytes[PolarQuantilesOffset + 8 * i]);
    table.smallAngleCoefficient = GetLittleEndian<double>(&bytes[SmallAngleCoefficientOffset]);
    for (int row = 0; row < AzimuthRowCount; ++row)
        for (int column = 0; column < AzimuthColumnCount; ++column)
            table.azimuth(row, column) = GetLittleEndian<float>(&bytes[AzimuthQuantileOffset(row, column)]);
    return ReadStatus::Ok;
}

}  // namespace tabscatter::tools
