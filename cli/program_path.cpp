#include "program_path.h"

#include <filesystem>
#include <system_error>

#include "standin_host.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tabscatter::cli {

std::string ProgramPath(const char* argv0) {
    // argv[0] alone is not enough: a program found on the PATH gets its bare name.
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::string(path, length);
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
#endif
    return argv0 ? argv0 : "";
}

std::string DefaultPluginPath(const char* argv0) {
    const std::string beside = standin::PluginBesideExecutable(ProgramPath(argv0).c_str());
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside;
    const std::filesystem::path installed = std::filesystem::path(beside).parent_path() /
                                            TABSCATTER_PLUGIN_FROM_PROGRAM_FOLDER;
    if (std::filesystem::exists(installed, ec)) return installed.lexically_normal().string();
    return beside;
}

}  // namespace tabscatter::cli
