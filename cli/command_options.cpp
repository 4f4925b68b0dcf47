#include "command_options.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "pictures.h"
#include "scatter_table.h"

namespace tabscatter::cli {

namespace {

constexpr char NoPicturesProblem[] =
    "--plot: this build of tabscatter draws no pictures (it was built without cairo)";

// The one place format names meet formats.
const std::pair<const char*, tools::MeasurementFormat> FormatsByName[] = {
    {"detect", tools::MeasurementFormat::Detect},
    {"astm", tools::MeasurementFormat::Astm},
    {"csv", tools::MeasurementFormat::Csv},
};

}  // namespace

int DefaultThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::string WithoutTrailingSeparators(std::string directory) {
#if defined(_WIN32)
    const char* separators = "/\\";
#else
    const char* separators = "/";
#endif
    const std::size_t last = directory.find_last_not_of(separators);
    directory.erase(last == std::string::npos ? 0 : last + 1);
    return directory;
}

void AddTableName(CLI::App& command, std::string& tableName) {
    command.add_option("--table-name", tableName,
                       "Folder and file stem of the tables below DIR, as the plug-in was built "
                       "with (its TABSCATTER_TABLE_NAME)")
        ->type_name("NAME")
        ->check([](const std::string& name) { return tools::TableNameProblem(name); })
        ->capture_default_str();
}

void AddThreads(CLI::App& command, int& threads, const std::string& description) {
    command.add_option("--threads", threads, description)
        ->type_name("K")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
}

void AddWriteOptions(CLI::App& command, int& threads, bool& force) {
    AddThreads(command, threads, "Threads to compute the tables on");
    command.add_flag("--force", force,
                     "Replace a set already below DIR, or write into a folder that is not empty");
}

void AddChecks(CLI::App& command, std::function<std::string()> checks) {
    command.final_callback([&command, checks = std::move(checks)] {
        const std::string problem = checks();
        if (!problem.empty())
            throw CLI::ValidationError(command.get_parent()->get_name() + " " +
                                       command.get_name() + ": " + problem);
    });
}

std::string EmptyDirectoryProblem(const std::string& tableName) {
    const std::size_t slash = tableName.rfind('/');
    return "DIR is empty: name the folder to write the tables below (they go into DIR" +
           (slash == std::string::npos ? std::string() : "/" + tableName.substr(0, slash)) +
           ")";
}

std::string PlotProblem(const std::string& plot) {
    if (plot.empty()) return {};
    if (!PicturesAvailable()) return NoPicturesProblem;
    std::string extension = plot.size() >= 4 ? plot.substr(plot.size() - 4) : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        return "--plot " + plot + ": the picture is written as PNG; give a name ending in .png";
    return {};
}

std::vector<std::string> FormatNames(bool withDetect) {
    std::vector<std::string> names;
    for (const auto& [name, format] : FormatsByName)
        if (withDetect || format != tools::MeasurementFormat::Detect) names.push_back(name);
    return names;
}

tools::MeasurementFormat FormatNamed(const std::string& name) {
    for (const auto& [known, format] : FormatsByName)
        if (name == known) return format;
    return tools::MeasurementFormat::Detect;
}

}  // namespace tabscatter::cli
