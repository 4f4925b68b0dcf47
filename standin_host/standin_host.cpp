/*
 * Runs the scatter plug-in the way a host would, as a shared library loaded at run time.
 * LoadPlugin opens the library and looks up its two entry points behind small per-platform
 * wrappers. LoadFreshPlugin first copies the file to a unique temporary name, so the loader maps a
 * separate instance rather than reusing one already open, and UnloadPlugin deletes that copy
 * again. PackRay writes a Ray and the data directory into the element array. Scatter then passes
 * that array to UserScatterDefinition and reads the outgoing direction, flag and transmission back
 * from the same array.
 */
#include "standin_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/angles.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // Visual Studio's windows.h would otherwise turn std::min into a macro
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tabscatter::standin {

namespace fs = std::filesystem;

// Only the direction and the seed are set here; every other field keeps the value that Ray's own
// initialisers give it.
Ray IncidentRay(double polarDegrees, double azimuthDegrees, double seed) {
    const Direction direction = DirectionAt(polarDegrees, azimuthDegrees);
    Ray ray;
    ray.l = direction.l;
    ray.m = direction.m;
    ray.n = direction.n;
    ray.seed = seed;
    return ray;
}

namespace {

#if defined(_WIN32)
constexpr const char* LibraryPrefix = "";
constexpr const char* LibrarySuffix = ".dll";

// The loader's own words for an error code, such as "The specified module could not be found."
std::string SystemMessage(DWORD code) {
    // FormatMessageA returns 0 when it has no text for the code, which leaves the message empty.
    char text[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a line break, which would otherwise land inside the parentheses of
    // the error text.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

void* OpenLibrary(const std::string& path, std::string& error) {
    // LoadLibrary wants backslashes: with forward slashes it may not find a path at all.
    std::string windowsPath = path;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    HMODULE module = LoadLibraryA(windowsPath.c_str());
    if (!module) {
        const DWORD code = GetLastError();
        error = windowsPath + ": LoadLibrary failed with error " + std::to_string(code) + " (" +
                SystemMessage(code) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }
#else
constexpr const char* LibraryPrefix = "lib";
constexpr const char* LibrarySuffix = ".so";

void* OpenLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here with dlerror
    // text. RTLD_LOCAL keeps each loaded copy's symbols from binding to another copy's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
long ProcessId() { return static_cast<long>(getpid()); }
#endif

template <typename Entry>
Entry EntryPoint(void* handle, const char* name) {
    return reinterpret_cast<Entry>(FindSymbol(handle, name));
}

}  // namespace

bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error) {
    // The plugin is reset first, so a failed load always leaves it empty.
    plugin = Plugin{};
    plugin.handle = OpenLibrary(path, error);
    if (!plugin.handle) return false;
    plugin.userScatterDefinition = EntryPoint<ScatterEntry>(plugin.handle, "UserScatterDefinition");
    plugin.userParamNames = EntryPoint<ParamNamesEntry>(plugin.handle, "UserParamNames");
    if (!plugin.userScatterDefinition || !plugin.userParamNames) {
        error = path + ": does not export UserScatterDefinition and UserParamNames";
        // privateCopy is still empty here, so no file is removed; LoadFreshPlugin removes its own
        // copy.
        UnloadPlugin(plugin);
        return false;
    }
    return true;
}

bool LoadFreshPlugin(const std::string& path, Plugin& plugin, std::string& error) {
    // The counter keeps names unique within a process and the process id keeps them apart between
    // processes. overwrite_existing replaces a file left behind by an earlier process that had the
    // same id.
    static std::atomic<int> copies{0};
    const fs::path copy = fs::temp_directory_path() /
                          ("tabscatter-" + std::to_string(ProcessId()) + "-" +
                           std::to_string(copies++) + LibrarySuffix);
    std::error_code ec;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy " + path + " to " + copy.string() + ": " + ec.message();
        return false;
    }
    if (!LoadPlugin(copy.string(), plugin, error)) {
        fs::remove(copy, ec);
        return false;
    }
    // This is set only after a successful load, so UnloadPlugin deletes the copy exactly when this
    // plugin owns it.
    plugin.privateCopy = copy.string();
    return true;
}

void UnloadPlugin(Plugin& plugin) {
    if (plugin.handle) CloseLibrary(plugin.handle);
    if (!plugin.privateCopy.empty()) {
        std::error_code ec;
        fs::remove(plugin.privateCopy, ec);
    }
    // Resetting afterwards makes a second UnloadPlugin call do nothing.
    plugin = Plugin{};
}

std::string PluginBesideExecutable(const char* argv0) {
    // A null argv0 gives an empty parent path, so the library name is then relative to the current
    // directory.
    const fs::path program = argv0 ? fs::path(argv0) : fs::path();
    return (program.parent_path() / (std::string(LibraryPrefix) + "tabscatter" + LibrarySuffix))
        .string();
}

void PackRay(const Ray& ray, const std::string& dataDirectory, RayData& data) {
    // Zero-filling means every element not set below reaches the plug-in as 0.
    data.elements.fill(0.0);
    double* e = data.elements.data();
    e[RayElement::L] = ray.l;
    e[RayElement::M] = ray.m;
    e[RayElement::N] = ray.n;
    e[RayElement::Nx] = ray.nx;
    e[RayElement::Ny] = ray.ny;
    e[RayElement::Nz] = ray.nz;
    e[RayElement::Seed] = ray.seed;
    e[RayElement::TransmissionParameter] = ray.transmission;

    char area[DataDirectoryAreaSize] = {};
    // A longer directory is cut at the area's size; a shorter one is followed by the zeros of the
    // initialiser.
    std::memcpy(area, dataDirectory.data(), std::min(dataDirectory.size(), sizeof area));
    WriteDataDirectoryBytes(data, area);
}

void WriteDataDirectoryBytes(RayData& data, const char (&bytes)[DataDirectoryAreaSize]) {
    // The bytes go into the storage of the doubles themselves, starting at a byte offset rather
    // than at an element index.
    std::memcpy(reinterpret_cast<char*>(data.elements.data()) + DataDirectoryByteOffset, bytes,
                DataDirectoryAreaSize);
}

ScatterResult Scatter(const Plugin& plugin, RayData& data) {
    // The plug-in writes its results into the same array it reads, so they are read only after the
    // call returns.
    const std::int32_t status = plugin.userScatterDefinition(data.elements.data());
    const double* e = data.elements.data();
    return {status, e[RayElement::L], e[RayElement::M], e[RayElement::N],
            e[RayElement::ScatterFlag], e[RayElement::Transmission]};
}

ScatterResult Scatter(const Plugin& plugin, const Ray& ray, const std::string& dataDirectory) {
    RayData data;
    PackRay(ray, dataDirectory, data);
    return Scatter(plugin, data);
}

std::string ParamName(const Plugin& plugin, int number) {
    char name[64] = {};
    // The first byte carries the parameter number in, and the plug-in overwrites the buffer with
    // the name. find stops at 64 bytes when no NUL is present.
    name[0] = static_cast<char>(number);
    plugin.userParamNames(name);
    return std::string(name, std::find(name, name + sizeof name, '\0'));
}

}  // namespace tabscatter::standin
