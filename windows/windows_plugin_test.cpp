// The Windows build of the plug-in as a Windows host meets it: loaded with LoadLibrary and
// resolved with GetProcAddress (the stand-in host's Windows code), its tables found under
// DIR\ZUL\KORIVAT2417<id>.bin, and the same directions as the Linux build for the same seeds.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ray_seeds.h"
#include "reference_results.h"
#include "scatter_table.h"
#include "standin_host.h"

namespace {

namespace fs = std::filesystem;
using namespace tabscatter;

// The plug-in lies beside this program, where the build puts both.
std::string PluginPath() {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    return standin::PluginBesideExecutable(std::string(program, length).c_str());
}

// A folder of its own below the Windows temporary folder: a path such as
// C:\users\me\AppData\Local\Temp\tabscatter-windows-1234-0, with a drive and backslashes.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() / ("tabscatter-windows-" +
                                             std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// A private copy of the DLL, loaded as a host loads it: no tables yet, no table current.
class FreshPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
    }
    void TearDown() override { standin::UnloadPlugin(plugin); }
    standin::Plugin plugin;
};

void WriteComparisonTables(const std::string& dataDirectory) {
    std::string error;
    tools::WriteSetOptions options;
    options.unsound = tools::UnsoundTables::Write;  // the comparison covers every value
    ASSERT_TRUE(tools::WriteTableSet(dataDirectory, crossplatform::ComparisonTable, options, error))
        << error;
}

standin::Ray IncidentAt(double thetaDegrees, double phiDegrees, double seed) {
    standin::Ray ray = standin::IncidentRay(thetaDegrees, phiDegrees, seed);
    ray.transmission = 0.75;
    return ray;
}

TEST(WindowsLoader, ResolvesBothEntryPointsByTheirPlainNames) {
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(standin::LoadPlugin(PluginPath(), plugin, error)) << error;
    EXPECT_NE(plugin.userScatterDefinition, nullptr);
    EXPECT_NE(plugin.userParamNames, nullptr);
    standin::UnloadPlugin(plugin);
}

// What a host would be told about a DLL that is missing or is no tabscatter plug-in.
TEST(WindowsLoader, RefusesWhatIsNoPluginWithAClearError) {
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {fs::path(PluginPath()).replace_filename("missing.dll").string(), "LoadLibrary failed"},
        {"kernel32.dll", "does not export UserScatterDefinition and UserParamNames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        standin::Plugin plugin;
        std::string error;
        EXPECT_FALSE(standin::LoadPlugin(c.path, plugin, error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(plugin.handle, nullptr);
    }
}

TEST_F(FreshPlugin, NamesParameterOneTransmission) {
    const struct {
        int number;
        const char* name;
    } cases[] = {{1, "Transmission"}, {2, ""}, {'1', ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(standin::ParamName(plugin, c.number), c.name);
    }
}

TEST(WindowsTableSet, WritesEachTableUnderItsBackslashName) {
    TempDir dir;
    ASSERT_EQ(dir.path().substr(1, 2), ":\\") << dir.path();
    ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));

    // The names spelled out by hand, as a host's documentation gives them.
    std::error_code ec;
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        const std::string name = dir.path() + "\\ZUL\\KORIVAT2417" + std::to_string(id) + ".bin";
        EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_EQ(fs::file_size(name, ec), TableFileSize) << name;
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() + "\\ZUL")) files += entry.is_regular_file();
    EXPECT_EQ(files, TableCount);
}

// The data directory the host passes, and whether the plug-in finds all 35 tables from it.
TEST(WindowsTableSet, PluginFindsTablesBelowTheDataDirectory) {
    const struct {
        const char* what;
        const char* directorySuffix;  // appended to the folder that holds ZUL
        int removedId;                // a table file taken away, or 0
        std::int32_t status;
    } cases[] = {
        {"the folder itself", "", 0, 0},
        // The name then holds "\\ZUL"; Windows reads a doubled backslash as one.
        {"the folder with a trailing backslash", "\\", 0, 0},
        {"one table file missing", "", 304, -1},
        {"the ZUL folder given as the data directory", "\\ZUL", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));
        if (c.removedId != 0)
            ASSERT_TRUE(fs::remove(tools::TableFilePath(dir.path(), c.removedId)));

        standin::Plugin plugin;
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
        const standin::ScatterResult result =
            standin::Scatter(plugin, IncidentAt(7.0, 37.0, 2417.0), dir.path() + c.directorySuffix);
        standin::UnloadPlugin(plugin);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST_F(FreshPlugin, ScatterReturnsAUnitDirectionAboveTheSurface) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));
    const standin::Ray rays[] = {IncidentAt(0.0, 0.0, 1.0), IncidentAt(7.0, 37.0, 2.0),
                                 IncidentAt(13.0, 200.0, 3.0), IncidentAt(18.0, 300.0, 4.0)};
    for (const standin::Ray& ray : rays) {
        SCOPED_TRACE(ray.seed);
        const standin::ScatterResult out = standin::Scatter(plugin, ray, dir.path());
        ASSERT_EQ(out.status, 0);
        EXPECT_NEAR(out.l * out.l + out.m * out.m + out.n * out.n, 1.0, 1e-12);
        EXPECT_GE(out.n, 0.0);
        EXPECT_EQ(out.scatterFlag, 1.0);
        EXPECT_EQ(out.transmission, 0.75);
    }
}

// Each call's own generator and the guarded load, with the Windows runtime: threads that
// start before the tables are loaded get what one thread gets, bit for bit.
TEST_F(FreshPlugin, ThreadsGetTheSingleThreadedResults) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));
    std::vector<standin::Ray> rays;
    for (int i = 0; i < 200; ++i)
        rays.push_back(IncidentAt(0.1 * i, 37.0 * i, standin::RaySeed(99, i)));

    constexpr int Threads = 8;
    std::vector<std::vector<standin::ScatterResult>> byThread(Threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (const standin::Ray& ray : rays)
                byThread[t].push_back(standin::Scatter(plugin, ray, dir.path()));
        });
    go = true;
    for (std::thread& thread : threads) thread.join();

    for (std::size_t i = 0; i < rays.size(); ++i) {
        const standin::ScatterResult alone = standin::Scatter(plugin, rays[i], dir.path());
        for (int t = 0; t < Threads; ++t) {
            const standin::ScatterResult& shared = byThread[t][i];
            ASSERT_EQ(shared.status, alone.status) << "ray " << i << ", thread " << t;
            ASSERT_EQ(shared.l, alone.l) << "ray " << i << ", thread " << t;
            ASSERT_EQ(shared.m, alone.m) << "ray " << i << ", thread " << t;
            ASSERT_EQ(shared.n, alone.n) << "ray " << i << ", thread " << t;
        }
    }
}

// The Linux build's results, written by tabscatter_linux_reference in the same ctest run.
TEST_F(FreshPlugin, SameSeedGivesTheLinuxDirection) {
    const char* referencePath = std::getenv("TABSCATTER_LINUX_REFERENCE");
    if (!referencePath || !*referencePath)
        GTEST_SKIP() << "TABSCATTER_LINUX_REFERENCE names no file of Linux results; "
                        "the Linux build's ctest run sets it";
    std::ifstream reference(referencePath);
    ASSERT_TRUE(reference) << referencePath << ": cannot open";

    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));
    int rays = 0, served = 0;
    std::string line;
    for (int lineNumber = 1; std::getline(reference, line); ++lineNumber) {
        if (line.empty() || line[0] == '#') continue;
        crossplatform::ReferenceRay onLinux;
        ASSERT_TRUE(crossplatform::ParseReferenceRay(line, onLinux))
            << referencePath << ":" << lineNumber << ": not a reference ray: " << line;
        SCOPED_TRACE(std::string(referencePath) + ":" + std::to_string(lineNumber));

        const standin::ScatterResult windows = standin::Scatter(plugin, onLinux.ray, dir.path());
        ASSERT_EQ(windows.status, onLinux.status);
        EXPECT_NEAR(windows.l, onLinux.l, 1e-12);
        EXPECT_NEAR(windows.m, onLinux.m, 1e-12);
        EXPECT_NEAR(windows.n, onLinux.n, 1e-12);
        ++rays;
        served += windows.status == 0;
    }
    EXPECT_GT(rays, 0) << referencePath << " holds no rays";
    EXPECT_GT(served, rays / 2) << "too few rays served for a comparison";
}

// The plug-in's calls of the C runtime's allocator, counted: its imports of malloc, calloc
// and realloc redirected here. What it links in statically (the C++ runtime, the thread
// support) allocates through the same imports; a plug-in with emulated thread-local
// storage does so on every thread's first call.
std::atomic<long> pluginAllocations{0};
void* CountedMalloc(std::size_t size) {
    ++pluginAllocations;
    return std::malloc(size);
}
void* CountedCalloc(std::size_t count, std::size_t size) {
    ++pluginAllocations;
    return std::calloc(count, size);
}
void* CountedRealloc(void* pointer, std::size_t size) {
    ++pluginAllocations;
    return std::realloc(pointer, size);
}

// Points the module's import of `name` at `replacement`; returns how many it pointed.
int RedirectImport(HMODULE module, const char* name, void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size == 0) return 0;
    int redirected = 0;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) continue;  // no names to go by
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            ++redirected;
        }
    }
    return redirected;
}

TEST_F(FreshPlugin, NoCallAfterTheLoadAllocatesNotEvenTheFirstOnANewThread) {
    const HMODULE module = static_cast<HMODULE>(plugin.handle);
    const int redirected = RedirectImport(module, "malloc", reinterpret_cast<void*>(&CountedMalloc)) +
                           RedirectImport(module, "calloc", reinterpret_cast<void*>(&CountedCalloc)) +
                           RedirectImport(module, "realloc", reinterpret_cast<void*>(&CountedRealloc));
    ASSERT_GT(redirected, 0) << "the plug-in imports none of malloc, calloc, realloc";

    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteComparisonTables(dir.path()));
    ASSERT_EQ(standin::Scatter(plugin, IncidentAt(0.0, 0.0, 1.0), dir.path()).status, 0);

    // Served calls over the bands and quadrants, refusals at the table choice, by the normal
    // check, and after a first attempt against an upside-down normal. Packed beforehand,
    // counted from before the new thread's first call into the plug-in.
    std::vector<standin::RayData> arrays(600);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        standin::Ray ray = IncidentAt(0.05 * i, 37.0 * i, standin::RaySeed(12, i));
        if (i % 7 == 0) ray.nz = 0.5;
        if (i % 11 == 0) ray.nz = -1.0;
        standin::PackRay(ray, dir.path(), arrays[i]);
    }
    long allocations = -1;
    int served = 0;
    std::thread thread([&] {
        const long before = pluginAllocations.load();
        for (standin::RayData& data : arrays)
            served += plugin.userScatterDefinition(data.elements.data()) == 0;
        allocations = pluginAllocations.load() - before;
    });
    thread.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(served, 100);
}

// The command beside this program, started with TMP set to `temporary`, where it then puts
// its copy of the plug-in.
PROCESS_INFORMATION StartCommand(const std::string& arguments, const std::string& temporary,
                                 DWORD flags = 0) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string command =
        (fs::path(std::string(program, length)).parent_path() / "tabscatter.exe").string();
    std::string commandLine = "\"" + command + "\" " + arguments;
    char saved[MAX_PATH] = {};
    const bool hadTmp = GetEnvironmentVariableA("TMP", saved, MAX_PATH) > 0;
    SetEnvironmentVariableA("TMP", temporary.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(command.c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, flags, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("TMP", hadTmp ? saved : nullptr);
    EXPECT_TRUE(started) << command << ": error " << GetLastError();
    return process;
}

DWORD WaitForExit(PROCESS_INFORMATION& process, DWORD milliseconds = 120000) {
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, milliseconds), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A run killed outright leaves its copy of the plug-in; the next trace removes it, and no copy
// of a run still going.
TEST(WindowsCommand, ATraceRemovesTheCopiesOfRunsThatEnded) {
    TempDir temporary, tables;
    PROCESS_INFORMATION made =
        StartCommand("make-tables \"" + tables.path() + "\"", temporary.path());
    const DWORD ended = made.dwProcessId;
    ASSERT_EQ(WaitForExit(made), 0u);

    const std::string endedCopy =
        temporary.path() + "\\tabscatter-" + std::to_string(ended) + "-0.dll";
    const std::string liveCopy =
        temporary.path() + "\\tabscatter-" + std::to_string(GetCurrentProcessId()) + "-0.dll";
    std::ofstream(endedCopy) << "copy";
    std::ofstream(liveCopy) << "copy";
    PROCESS_INFORMATION traced = StartCommand(
        "trace \"" + tables.path() + "\" --incident 12,30 --rays 100", temporary.path());
    EXPECT_EQ(WaitForExit(traced), 0u);
    EXPECT_FALSE(fs::exists(endedCopy));
    EXPECT_TRUE(fs::exists(liveCopy));
}

}  // namespace
