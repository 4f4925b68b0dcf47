#include "program_path.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "standin_host.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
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

namespace {

#if defined(_WIN32)
constexpr const char* CopySuffix = ".dll";

bool ProcessRuns(unsigned long id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Refused for another reason than a missing process: it runs, as someone else's.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
unsigned long OwnProcessId() { return GetCurrentProcessId(); }
#else
constexpr const char* CopySuffix = ".so";

bool ProcessRuns(unsigned long id) {
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}
unsigned long OwnProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// The process id in a copy's name, tabscatter-<pid>-<n><suffix>; 0 for any other name.
unsigned long CopyOwner(const std::string& name) {
    const std::string prefix = "tabscatter-", suffix = CopySuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        if (text.empty() || text.size() > 9) return false;
        for (char c : text)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) ||
        !digits(middle.substr(dash + 1)))
        return 0;
    return std::stoul(middle.substr(0, dash));
}

}  // namespace

int RemoveCopiesOfEndedRuns(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const unsigned long owner = CopyOwner(entry->path().filename().string());
        if (owner == 0 || owner == OwnProcessId() || ProcessRuns(owner)) continue;
        std::error_code removeError;
        if (entry->is_regular_file(removeError) && fs::remove(entry->path(), removeError))
            ++removed;
    }
    return removed;
}

}  // namespace tabscatter::cli
