#include "scatter_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "interrupt_cleanup.h"
#include "table_check.h"

namespace tabscatter::tools {

namespace fs = std::filesystem;

namespace {

template <typename Value>
void PutLittleEndian(unsigned char* out, Value value) {
    static_assert(sizeof(Value) == 4 || sizeof(Value) == 8);
    using Bits = std::conditional_t<sizeof(Value) == 8, std::uint64_t, std::uint32_t>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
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
    std::string tail = PathSeparator + tableName;
    std::replace(tail.begin(), tail.end(), '/', PathSeparator);
    return dataDirectory + tail + std::to_string(id) + ".bin";
}

std::string TableNameProblem(const std::string& tableName) {
    static const std::regex safe("[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*");
    if (tableName.empty() || tableName.size() > MaxTableNameLength)
        return "a table name has 1 to " + std::to_string(MaxTableNameLength) + " characters";
    if (!std::regex_match(tableName, safe))
        return "a table name is made of letters, digits, '_' and '-', with '/' between "
               "folders (such as ZUL/FROSTED)";
    return {};
}

std::vector<unsigned char> EncodeTable(const ScatterTable& table) {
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

namespace {

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes,
                std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    // A full disk may show only when the file is closed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

// The process id makes the temporaries of two runs in one folder differ.
std::string TemporarySuffix(const char* role) {
#if defined(_WIN32)
    return std::string(".") + role + "-" + std::to_string(_getpid());
#else
    return std::string(".") + role + "-" + std::to_string(getpid());
#endif
}

// What a failed or interrupted write must undo: temporaries, folders made, renames done.
struct SetWrite {
    std::vector<std::string> temporaries;
    std::vector<fs::path> madeFolders;  // outermost first
    std::vector<std::pair<fs::path, fs::path>> moves;  // from, to; in the order done
    std::vector<int> tickets;

    void Forget() {
        for (int ticket : tickets) ForgetTemporary(ticket);
        tickets.clear();
    }
    void Undo() {
        std::error_code ec;
        for (auto move = moves.rbegin(); move != moves.rend(); ++move)
            fs::rename(move->second, move->first, ec);
        for (const std::string& temporary : temporaries) fs::remove(temporary, ec);
        for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder)
            fs::remove(*folder, ec);  // only when empty
        Forget();
    }
};

}  // namespace

bool WriteTableSet(const std::string& dataDirectory,
                   const std::function<ScatterTable(int id)>& tableForId, std::string& error) {
    return WriteTableSet(dataDirectory, tableForId, WriteSetOptions{}, error);
}

bool WriteTableSet(const std::string& dataDirectory,
                   const std::function<ScatterTable(int id)>& tableForId,
                   const WriteSetOptions& options, std::string& error) {
    std::vector<std::vector<unsigned char>> files(TableCount);
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        const ScatterTable table = tableForId(id);
        if (options.unsound == UnsoundTables::Refuse) {
            const std::vector<std::string> problems = TableProblems(table);
            if (!problems.empty()) {
                error = "table " + std::to_string(id) + " is not sound: " + problems[0] +
                        (problems.size() > 1
                             ? " (and " + std::to_string(problems.size() - 1) + " more problems)"
                             : "") +
                        "; nothing written";
                return false;
            }
        }
        files[index] = EncodeTable(table);
    }

    std::error_code ec;
    std::vector<std::string> finals(TableCount);
    for (int index = 0; index < TableCount; ++index) {
        finals[index] = TableFilePath(dataDirectory, TableIdForIndex(index), options.tableName);
        const fs::file_status status = fs::status(finals[index], ec);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            error = finals[index] + ": is not a file, so no table can replace it; nothing written";
            return false;
        }
    }

    SetWrite write;
    const fs::path folder = fs::path(finals[0]).parent_path();
    for (fs::path missing = folder; !missing.empty() && !fs::exists(missing, ec);
         missing = missing.parent_path()) {
        write.madeFolders.insert(write.madeFolders.begin(), missing);
        if (missing == missing.parent_path()) break;
    }
    for (const fs::path& made : write.madeFolders)
        write.tickets.push_back(MarkTemporary(made.string(), TemporaryKind::Folder));
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) {
        error = folder.string() + ": cannot create folder: " + ec.message() + "; nothing written";
        write.Undo();
        return false;
    }

    const std::string newSuffix = TemporarySuffix("new"), oldSuffix = TemporarySuffix("old");
    for (int index = 0; index < TableCount; ++index) {
        const std::string temporary = finals[index] + newSuffix;
        write.tickets.push_back(MarkTemporary(temporary));
        write.temporaries.push_back(temporary);
        std::string cause;
        const bool written = options.writeFile ? options.writeFile(temporary, files[index], cause)
                                               : WriteBytes(temporary, files[index], cause);
        if (!written) {
            error = temporary + ": cannot write: " + cause + "; nothing replaced";
            write.Undo();
            return false;
        }
    }

    // Moved in one go that no signal breaks off: the old set is set aside file by file and
    // the new one put in its place, every step undone should one fail.
    const SignalsHeld held;
    std::vector<fs::path> setAside;
    for (int index = 0; index < TableCount; ++index) {
        const fs::path target = finals[index];
        if (fs::exists(target, ec)) {
            const fs::path old = finals[index] + oldSuffix;
            fs::rename(target, old, ec);
            if (ec) {
                error = finals[index] + ": cannot set aside the old table: " + ec.message() +
                        "; nothing replaced";
                write.Undo();
                return false;
            }
            write.moves.emplace_back(target, old);
            setAside.push_back(old);
        }
        fs::rename(write.temporaries[index], target, ec);
        if (ec) {
            error = finals[index] + ": cannot move the new table into place: " + ec.message() +
                    "; nothing replaced";
            write.Undo();
            return false;
        }
        write.moves.emplace_back(write.temporaries[index], target);
    }
    for (const fs::path& old : setAside) fs::remove(old, ec);
    write.Forget();
    return true;
}

std::vector<std::string> ExistingTableFiles(const std::string& dataDirectory,
                                            const std::string& tableName) {
    std::vector<std::string> present;
    for (int index = 0; index < TableCount; ++index) {
        const std::string path = TableFilePath(dataDirectory, TableIdForIndex(index), tableName);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec))) present.push_back(path);
    }
    return present;
}

ReadStatus ReadTableFile(const std::string& path, ScatterTable& table, long long& fileSize) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::Missing;
    std::vector<unsigned char> bytes(TableFileSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::streamsize got = in.gcount();
    in.clear();
    in.seekg(0, std::ios::end);
    fileSize = static_cast<long long>(in.tellg());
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
