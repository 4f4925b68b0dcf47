// Table sets the plug-in cannot use: a file missing, short, unreadable, a folder or a FIFO, a
// directory that does not fit. The whole load is refused (-1), nothing of it is kept, and
// the next call tries again, so a user who mends the folder needs no restart. Once a set
// has loaded, nothing done to the folder or to the directory string changes an answer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;
using standin::Ray;

using Outcome = std::tuple<int, double, double, double>;

Outcome ScatterOne(const standin::Plugin& plugin, const Ray& ray, const std::string& directory) {
    const auto out = standin::Scatter(plugin, ray, directory);
    return {out.status, out.l, out.m, out.n};
}

// Incidences over every band and quadrant, the refusal band and beyond it.
std::vector<Ray> RaysOverTheGrid() {
    std::vector<Ray> rays;
    for (double theta : {0.0, 3.0, 7.5, 12.0, 17.0, 22.0, 30.0})
        for (double phi : {0.0, 40.0, 90.0, 135.0, 250.0})
            rays.push_back(standin::IncidentRay(theta, phi, standin::RaySeed(6, rays.size())));
    return rays;
}

std::vector<Outcome> ScatterAll(const standin::Plugin& plugin, const std::vector<Ray>& rays,
                                const std::string& directory) {
    std::vector<Outcome> outcomes;
    for (const Ray& ray : rays) outcomes.push_back(ScatterOne(plugin, ray, directory));
    return outcomes;
}

std::string PathOf(const std::string& folder, int id) { return tools::TableFilePath(folder, id); }

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
}

// Table 101 holding the first `size` bytes of the table tagged 507: were such a short file
// ever used, rays at normal incidence would carry the wrong tag.
void CutTable101(const std::string& folder, std::size_t size) {
    std::vector<unsigned char> bytes = tools::EncodeTable(TaggedTable(507));
    bytes.resize(size);
    WriteBytes(PathOf(folder, 101), bytes);
}

// `base` followed by nested folders, `length` characters in all; created.
std::string FolderOfLength(const std::string& base, std::size_t length) {
    std::string folder = base;
    while (folder.size() < length) {
        std::size_t name = std::min<std::size_t>(length - folder.size() - 1, 200);
        if (length - folder.size() - 1 - name == 1) --name;  // leave room for "/x"
        folder += "/" + std::string(name, 'd');
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

// Puts every file back as it was, whatever took its place.
void MendTableSet(const std::string& folder) {
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        std::error_code ec;
        fs::permissions(PathOf(folder, id), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(PathOf(folder, id), ec);
    }
    WriteTableSetOrFail(folder, TaggedTable);
}

// Refused, then refused again: the failed load kept nothing that counts as loaded. Once
// the folder is mended, the next call loads it, every table whole.
void ExpectRefusedUntilMended(const standin::Plugin& plugin, const std::string& folder,
                              const std::string& directory) {
    const Ray ray = standin::IncidentRay(0.0, 0.0, standin::RaySeed(6, 1));
    for (int call = 0; call < 2; ++call) {
        const auto out = standin::Scatter(plugin, ray, directory);
        EXPECT_EQ(out.status, -1) << "call " << call;
        EXPECT_EQ(std::make_tuple(out.l, out.m, out.n), std::make_tuple(ray.l, ray.m, ray.n));
    }
    MendTableSet(folder);
    const auto out = standin::Scatter(plugin, ray, folder);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(IdForTagDegrees(LocalAnglesOf(ray, out).azimuthDegrees), 101);
}

struct TableSetFault {
    const char* name;
    // Spoils the sound set below `folder`; returns the data directory to pass.
    std::string (*spoil)(const std::string& folder);
};

const TableSetFault Faults[] = {
    {"missing first file",
     [](const std::string& folder) {
         fs::remove(PathOf(folder, 101));
         return folder;
     }},
    {"missing last file",
     [](const std::string& folder) {
         fs::remove(PathOf(folder, 507));
         return folder;
     }},
    {"empty file",
     [](const std::string& folder) {
         CutTable101(folder, 0);
         return folder;
     }},
    {"file ending before its azimuths",
     [](const std::string& folder) {
         CutTable101(folder, AzimuthQuantilesOffset);
         return folder;
     }},
    {"file one byte short",
     [](const std::string& folder) {
         CutTable101(folder, TableFileSize - 1);
         return folder;
     }},
    {"folder in place of a file",
     [](const std::string& folder) {
         fs::remove(PathOf(folder, 305));
         fs::create_directory(PathOf(folder, 305));
         return folder;
     }},
    {"directory of 377 characters",  // a sound set lies there, but its names would not fit
     [](const std::string& folder) {
         const std::string longFolder = FolderOfLength(folder + "/long", 377);
         std::string error;  // refused all the same where the file system takes no such names
         tools::WriteTableSet(longFolder, TaggedTable, error);
         return longFolder;
     }},
    {"no NUL in the directory area",  // the folder, then separators to the end of the 400 bytes
     [](const std::string& folder) {
         return folder + std::string(DataDirectoryAreaSize - folder.size(), '/');
     }},
};

// A fresh plug-in for each fault: the fixture's one would be loaded after the first.
standin::Plugin LoadFresh() {
    standin::Plugin plugin;
    std::string error;
    EXPECT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
    return plugin;
}

// Runs `check` once for each fault, each time on a sound table set and a fresh plug-in.
template <typename Check>
void ForEachFault(Check check) {
    for (const TableSetFault& fault : Faults) {
        SCOPED_TRACE(fault.name);
        TempDir tables;
        WriteTableSetOrFail(tables.path(), TaggedTable);
        standin::Plugin plugin = LoadFresh();
        ASSERT_TRUE(plugin.userScatterDefinition);
        check(plugin, tables.path(), fault);
        standin::UnloadPlugin(plugin);
    }
}

TEST(TableFaults, EachFaultIsRefusedWithoutLoadingUntilMended) {
    ForEachFault([](const standin::Plugin& plugin, const std::string& tables,
                    const TableSetFault& fault) {
        ExpectRefusedUntilMended(plugin, tables, fault.spoil(tables));
    });
}

TEST(TableFaults, LoadedTablesOutliveEachFault) {
    const std::vector<Ray> rays = RaysOverTheGrid();
    ForEachFault([&](const standin::Plugin& plugin, const std::string& tables,
                     const TableSetFault& fault) {
        const std::vector<Outcome> before = ScatterAll(plugin, rays, tables);
        ASSERT_EQ(std::get<0>(before.front()), 0);
        EXPECT_EQ(ScatterAll(plugin, rays, fault.spoil(tables)), before);
    });
}

using TableFaultsTest = FreshPluginTest;

TEST_F(TableFaultsTest, UnreadableFileIsRefusedWithoutLoadingUntilMended) {
    TempDir tables;
    WriteTableSetOrFail(tables.path(), TaggedTable);
    fs::permissions(PathOf(tables.path(), 404), fs::perms::none);
    // An administrator reads files whatever their permissions (CI runs as root).
    if (std::ifstream(PathOf(tables.path(), 404), std::ios::binary).is_open())
        GTEST_SKIP() << "permissions do not stop this process from reading a file";
    ExpectRefusedUntilMended(plugin, tables.path(), tables.path());
}

#if !defined(_WIN32)
TEST_F(TableFaultsTest, FifoInPlaceOfAFileIsRefusedWithoutBlocking) {
    TempDir tables;
    WriteTableSetOrFail(tables.path(), TaggedTable);
    const std::string fifo = PathOf(tables.path(), 203);
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    // Opening a FIFO to read waits for a writer, for ever if none comes. A watcher plays
    // the writer: its non-blocking open succeeds only while a reader waits, so it both
    // notices a plug-in stuck there and frees it.
    std::atomic<bool> done{false}, blocked{false};
    std::thread watcher([&] {
        while (!done) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                struct stat status;  // once mended, a regular file opens too
                if (fstat(writer, &status) == 0 && S_ISFIFO(status.st_mode)) blocked = true;
                close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ExpectRefusedUntilMended(plugin, tables.path(), tables.path());
    done = true;
    watcher.join();
    EXPECT_FALSE(blocked) << "the load waited on the FIFO";
}
#endif

TEST_F(TableFaultsTest, TablesRewrittenAfterTheLoadChangeNothing) {
    TempDir tables;
    WriteTableSetOrFail(tables.path(), TaggedTable);
    const std::vector<Ray> rays = RaysOverTheGrid();
    const std::vector<Outcome> before = ScatterAll(plugin, rays, tables.path());

    WriteTableSetOrFail(tables.path(), [](int) { return TaggedTable(507); });
    EXPECT_EQ(ScatterAll(plugin, rays, tables.path()), before);
}

TEST_F(TableFaultsTest, LongerFilesLoadLikeTheirFirst81680Bytes) {
    TempDir exact, longer;
    WriteTableSetOrFail(exact.path(), TaggedTable);
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        // Another whole table and a few odd bytes after the end.
        std::vector<unsigned char> bytes = tools::EncodeTable(TaggedTable(id));
        const std::vector<unsigned char> tail = tools::EncodeTable(TaggedTable(TableIdForIndex(34 - index)));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
        fs::create_directories(fs::path(PathOf(longer.path(), id)).parent_path());
        WriteBytes(PathOf(longer.path(), id), bytes);
    }

    standin::Plugin other;
    std::string error;
    ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), other, error)) << error;
    const std::vector<Ray> rays = RaysOverTheGrid();
    const std::vector<Outcome> fromExact = ScatterAll(plugin, rays, exact.path());
    const std::vector<Outcome> fromLonger = ScatterAll(other, rays, longer.path());
    standin::UnloadPlugin(other);
    ASSERT_EQ(std::get<0>(fromLonger.front()), 0);
    EXPECT_EQ(fromLonger, fromExact);
}

TEST_F(TableFaultsTest, DirectoryOf376CharactersLoads) {
    TempDir base;
    const std::string folder = FolderOfLength(base.path(), 376);
    ASSERT_EQ(folder.size(), 376u);
    std::string error;
    if (!tools::WriteTableSet(folder, TaggedTable, error))
        GTEST_SKIP() << "this file system takes no names of 399 characters: " << error;

    const Ray ray = standin::IncidentRay(0.0, 0.0, standin::RaySeed(6, 2));
    const auto out = standin::Scatter(plugin, ray, folder);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(IdForTagDegrees(LocalAnglesOf(ray, out).azimuthDegrees), 101);
}

}  // namespace
}  // namespace tabscatter::testing
