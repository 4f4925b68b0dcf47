#include "tabscatter_app.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "check_command.h"
#include "exit_codes.h"
#include "import_command.h"
#include "make_tables_command.h"
#include "program_path.h"
#include "progress_bar.h"
#include "standin_host.h"
#include "table_grid.h"
#include "trace_command.h"
#include "pictures.h"
#include "tabscatter_version.h"

namespace tabscatter::cli {

namespace {

constexpr double MaxRays = 1e12;
constexpr char NoPicturesProblem[] =
    "--plot: this build of tabscatter draws no pictures (it was built without cairo)";

// The share of a gaussian lobe a cone may cut off before the user hears of it.
constexpr double MaxShareLost = 0.01;

int DefaultThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The plug-in appends its own separator, so one typed at the end would be doubled.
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

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// An empty DIR would put the tables at the root of the file system.
constexpr const char* EmptyDirectoryProblem =
    "DIR is empty: name the folder to write the tables below (they go into DIR/ZUL)";

struct MakeTablesArguments {
    std::string directory;
    std::string tableName = DefaultTableName;
    std::string model = "gaussian";
    double cone = 0.0, width = 0.0, b = 0.0, g = 0.0;
    int threads = DefaultThreads();
    bool force = false;
    CLI::Option *coneOption, *widthOption, *bOption, *gOption;
};

struct TraceArguments {
    std::string directory;
    std::string tableName = DefaultTableName;
    std::vector<double> incident;
    double rays = 1e6;
    std::uint64_t seed = 1;
    int threads = DefaultThreads();
    double transmission = 1.0;
    std::vector<double> normal{0.0, 0.0, 1.0};
    std::string plugin, plot, csv;
    std::string measurement, format = "detect", column;
    bool symmetric = false;
};

// Table sets of plug-ins built with another TABSCATTER_TABLE_NAME.
void AddTableName(CLI::App& command, std::string& tableName) {
    command.add_option("--table-name", tableName,
                       "Folder and file stem of the tables below DIR, as the plug-in was built "
                       "with (its TABSCATTER_TABLE_NAME)")
        ->type_name("NAME")
        ->check([](const std::string& name) { return tools::TableNameProblem(name); })
        ->capture_default_str();
}

// What every command that writes a table set takes: its threads and its --force.
void AddWriteOptions(CLI::App& command, int& threads, bool& force) {
    command.add_option("--threads", threads, "Threads to compute the tables on")
        ->type_name("K")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    command.add_flag("--force", force,
                     "Replace a set already below DIR, or write into a folder that is not empty");
}

void AddMakeTables(CLI::App& app, MakeTablesArguments& arguments) {
    CLI::App* command = app.add_subcommand(
        "make-tables",
        "Write a complete set of 35 tables from a scatter model below DIR. Every model scatters "
        "about the incident direction with a lobe defined over direction-cosine space, kept "
        "within a cone.");
    command->add_option("DIR", arguments.directory, "Folder to write the tables below")->required();
    AddTableName(*command, arguments.tableName);
    command->add_option("--model", arguments.model, "gaussian, lambertian or abg")
        ->check(CLI::IsMember({"gaussian", "lambertian", "abg"}))
        ->capture_default_str();
    arguments.coneOption = command->add_option(
        "--cone", arguments.cone,
        "Widest scatter angle about the incident direction, degrees, below 56 "
        "(default: gaussian 4 x width, at most 55; lambertian 30; abg 40)")
        ->type_name("DEG");
    arguments.widthOption = command->add_option(
        "--width", arguments.width,
        "gaussian: standard deviation of the lobe at normal incidence, degrees (default 5)")
        ->type_name("DEG");
    arguments.bOption = command->add_option(
        "--b", arguments.b, "abg: B of BSDF = A / (B + |beta - beta0|^g) (default 0.001)")
        ->type_name("B");
    arguments.gOption =
        command->add_option("--g", arguments.g, "abg: g, 0 to 10 (default 2)")->type_name("G");
    AddWriteOptions(*command, arguments.threads, arguments.force);
    command->footer(
        "A set already below DIR is never replaced without --force; a run that fails or is "
        "stopped leaves DIR as it was.\n\n"
        "Examples:\n"
        "  tabscatter make-tables glossy --width 2\n"
        "  tabscatter make-tables glossy --width 2 --cone 8 --force\n"
        "  tabscatter make-tables matte --model lambertian --cone 45\n"
        "  tabscatter make-tables polished --model abg --b 1e-5 --g 2.5");
}

void AddCheck(CLI::App& app, CheckOptions& options) {
    CLI::App* command = app.add_subcommand(
        "check",
        "Check a table set as the plug-in will read it: report every problem, one line each "
        "(exit 1), or summarise the sound set (exit 0).");
    command->add_option("DIR", options.dataDirectory, "Folder holding the tables")->required();
    AddTableName(*command, options.tableName);
    CLI::Option* table =
        command->add_option("--table", options.tableId, "Table to write with --csv, 101 to 507")
            ->type_name("ID");
    CLI::Option* csv = command->add_option(
        "--csv", options.csvPath,
        "Write the quantiles of the --table as text for a spreadsheet")->type_name("FILE");
    table->needs(csv);
    csv->needs(table);
    command->add_option("--plot", options.plotPath,
                        "Write a PNG picture of every table's lobe on the grid of incidences")
        ->type_name("FILE.png");
    command->footer(
        "DIR is the data directory the host passes to the plug-in; the tables lie in DIR/ZUL.\n\n"
        "Examples:\n"
        "  tabscatter check glossy\n"
        "  tabscatter check /data/surfaces/mirror-2417\n"
        "  tabscatter check glossy --plot glossy.png --table 305 --csv table305.csv");
}

void AddTrace(CLI::App& app, TraceArguments& arguments) {
    CLI::App* command = app.add_subcommand(
        "trace",
        "Trace rays through the plug-in, loaded as a host loads it, and compare the scattered "
        "directions with what the tables predict.");
    command->add_option("DIR", arguments.directory, "Folder holding the tables")->required();
    AddTableName(*command, arguments.tableName);
    command->add_option("--incident", arguments.incident,
                        "Incident direction: polar angle from the z axis and azimuth from the x "
                        "axis, degrees")
        ->delimiter(',')
        ->expected(2)
        ->type_name("THETA,PHI")
        ->required();
    command->add_option("--rays", arguments.rays, "Number of rays (1e6 is fine)")
        ->type_name("N")
        ->capture_default_str();
    command->add_option("--seed", arguments.seed,
                        "Run seed, 0 to 2^64 - 1; ray i gets its own seed mixed from it and i "
                        "(SplitMix64)")
        ->type_name("S")
        ->check([](const std::string& seed) {
            return seed.find('-') == std::string::npos
                       ? std::string()
                       : seed + ": the seed is a whole number from 0 to 2^64 - 1";
        })
        ->capture_default_str();
    command->add_option("--threads", arguments.threads, "Threads to trace on")
        ->type_name("K")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    command->add_option("--transmission", arguments.transmission,
                        "Value of the user parameter Transmission")
        ->type_name("T")
        ->capture_default_str();
    command->add_option("--normal", arguments.normal, "Surface normal, a unit vector")
        ->delimiter(',')
        ->expected(3)
        ->type_name("X,Y,Z")
        ->default_str("0,0,1");
    command->add_option("--plugin", arguments.plugin,
                        "Plug-in library (default: the one beside this program)")
        ->type_name("PATH");
    command->add_option("--plot", arguments.plot, "Write a PNG picture of the trace")
        ->type_name("FILE.png");
    command->add_option("--csv", arguments.csv, "Write the scatter-angle histogram as CSV")
        ->type_name("FILE");
    CLI::Option* measurement = command->add_option(
        "--measurement", arguments.measurement,
        "Compare the trace with this measured BSDF (ASTM E1392 layout or CSV), interpolated to "
        "the incidence as import does; --plot then draws the comparison")->type_name("FILE");
    command->add_option("--format", arguments.format, "Measurement format (default: from content)")
        ->check(CLI::IsMember({"detect", "astm", "csv"}))
        ->type_name("astm|csv")
        ->needs(measurement);
    command->add_option("--column", arguments.column,
                        "Measurement value column (default: the first)")
        ->type_name("NAME")
        ->needs(measurement);
    command->add_flag("--symmetric", arguments.symmetric,
                      "Take a measurement made only in the plane of incidence as symmetric about "
                      "the straight-through direction")
        ->needs(measurement);
    command->footer(
        "Examples:\n"
        "  tabscatter trace glossy --incident 12,30\n"
        "  tabscatter trace glossy --incident 22,45 --rays 1e7 --plot trace.png --csv angles.csv\n"
        "  tabscatter trace glossy --incident 0,0 --seed 7 --plugin build/libtabscatter.so\n"
        "  tabscatter trace glossy --incident 12,30 --measurement glossy.astm --plot compare.png");
}

struct ImportArguments {
    std::string directory, file, format, column;
    std::string tableName = DefaultTableName;
    double cone = 0.0;
    bool symmetric = false, force = false;
    int threads = DefaultThreads();
};

void AddImport(CLI::App& app, ImportArguments& arguments) {
    CLI::App* command = app.add_subcommand(
        "import",
        "Write the 35 tables below DIR from a measured BSDF in FILE (the ASTM E1392 layout or "
        "CSV). Nothing is written unless all 35 tables come out sound.");
    command->add_option("DIR", arguments.directory, "Folder to write the tables below")->required();
    command->add_option("FILE", arguments.file, "The measurement")->required();
    AddTableName(*command, arguments.tableName);
    command->add_option("--format", arguments.format,
                        "astm or csv (default: told apart by the content)")
        ->check(CLI::IsMember({"astm", "csv"}));
    command->add_option("--column", arguments.column,
                        "Value column to read where there are several (default: the first)")
        ->type_name("NAME");
    command->add_option("--cone", arguments.cone,
                        "Widest scatter angle about the straight-through direction, degrees, "
                        "below 56 (default: per table, the angle that holds 99.9 % of the "
                        "measured power, at most 55)")
        ->type_name("DEG");
    command->add_flag("--symmetric", arguments.symmetric,
                      "Take a lobe measured only in the plane of incidence as symmetric about "
                      "the straight-through direction");
    AddWriteOptions(*command, arguments.threads, arguments.force);
    command->footer(
        "A set already below DIR is never replaced without --force; an import that fails "
        "leaves DIR as it was.\n\n"
        "Examples:\n"
        "  tabscatter import my-diffuser diffuser.csv\n"
        "  tabscatter import my-diffuser lab-export.txt --format astm --column bsdf_633\n"
        "  tabscatter import my-diffuser in-plane-scan.csv --symmetric --cone 30 --force");
}

// The values CLI11 cannot judge alone. Returns an empty string when they are fine.
std::string MakeTablesProblem(const MakeTablesArguments& arguments, MakeTablesOptions& options) {
    tools::ScatterModelKind kind;
    tools::ModelKindFromName(arguments.model, kind);
    if (arguments.directory.empty())
        return EmptyDirectoryProblem;
    const auto appliesOnly = [&](const CLI::Option* option, tools::ScatterModelKind to) {
        return option->count() > 0 && kind != to;
    };
    if (appliesOnly(arguments.widthOption, tools::ScatterModelKind::Gaussian))
        return "--width applies to the gaussian model only";
    if (appliesOnly(arguments.bOption, tools::ScatterModelKind::Abg) ||
        appliesOnly(arguments.gOption, tools::ScatterModelKind::Abg))
        return "--b and --g apply to the abg model only";

    tools::ScatterModel model = tools::DefaultModel(kind);
    if (arguments.widthOption->count()) {
        model.widthDegrees = arguments.width;
        model.coneDegrees = tools::DefaultGaussianCone(arguments.width);
    }
    if (arguments.bOption->count()) model.b = arguments.b;
    if (arguments.gOption->count()) model.g = arguments.g;
    if (arguments.coneOption->count()) model.coneDegrees = arguments.cone;
    const std::string problem = tools::ModelParameterProblem(model);
    if (!problem.empty()) return problem;

    // A gaussian's cone follows its width only up to 55 degrees: wider lobes would be cut off.
    if (kind == tools::ScatterModelKind::Gaussian) {
        const double lost = tools::GaussianShareBeyondCone(model.widthDegrees, model.coneDegrees);
        if (lost > MaxShareLost) {
            char share[32];
            std::snprintf(share, sizeof share, "%.3g %%", 100.0 * lost);
            if (!arguments.coneOption->count()) {
                char widest[32];
                std::snprintf(widest, sizeof widest, "%.3g",
                              tools::WidestGaussianWithin(model.coneDegrees, MaxShareLost));
                return "--width " + Number(model.widthDegrees) +
                       ": too wide for the tables, which hold scatter angles below 56 degrees: "
                       "the cone would stop at " + Number(model.coneDegrees) + " degrees and cut "
                       "off " + share + " of the lobe. Give a width of at most " + widest +
                       " degrees, or --cone to write the lobe cut off";
            }
            options.warning = "--cone " + Number(model.coneDegrees) + " cuts off " + share +
                              " of the gaussian lobe of width " + Number(model.widthDegrees) +
                              " degrees (at normal incidence); the tables hold the rest";
        }
    }

    options.dataDirectory = WithoutTrailingSeparators(arguments.directory);
    options.tableName = arguments.tableName;
    options.model = model;
    options.threads = arguments.threads;
    options.force = arguments.force;
    return {};
}

// Empty when `plot` names no picture or a PNG file this build can draw.
std::string PlotProblem(const std::string& plot) {
    if (plot.empty()) return {};
    if (!PicturesAvailable()) return NoPicturesProblem;
    std::string extension = plot.size() >= 4 ? plot.substr(plot.size() - 4) : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        return "--plot " + plot + ": the picture is written as PNG; give a name ending in .png";
    return {};
}

std::string TraceProblem(const TraceArguments& arguments, const char* argv0,
                         TraceOptions& options) {
    const double polar = arguments.incident[0], azimuth = arguments.incident[1];
    if (!(polar >= 0.0 && polar <= 180.0) || !std::isfinite(azimuth))
        return "--incident " + Number(polar) + "," + Number(azimuth) +
               ": the polar angle must lie from 0 to 180 degrees and the azimuth be finite";
    if (!(arguments.rays >= 1.0 && arguments.rays <= MaxRays) ||
        arguments.rays != std::floor(arguments.rays))
        return "--rays " + Number(arguments.rays) + ": must be a whole number from 1 to 1e12";
    const std::vector<double>& n = arguments.normal;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(std::fabs(length - 1.0) <= 1e-6))
        return "--normal " + Number(n[0]) + "," + Number(n[1]) + "," + Number(n[2]) +
               ": the normal must be a unit vector";
    if (!std::isfinite(arguments.transmission))
        return "--transmission: must be a finite number";
    if (const std::string problem = PlotProblem(arguments.plot); !problem.empty()) return problem;

    TraceSetup& setup = options.setup;
    setup.dataDirectory = WithoutTrailingSeparators(arguments.directory);
    setup.incident = tools::DirectionAt(polar, azimuth);
    setup.normal = {n[0], n[1], n[2]};
    setup.transmission = arguments.transmission;
    setup.rays = static_cast<std::uint64_t>(arguments.rays);
    setup.seed = arguments.seed;
    setup.threads = arguments.threads;
    options.pluginNamed = !arguments.plugin.empty();
    setup.pluginPath = arguments.plugin.empty()
                           ? DefaultPluginPath(argv0)
                           : arguments.plugin;
    options.tableName = arguments.tableName;
    options.plotPath = arguments.plot;
    options.csvPath = arguments.csv;
    options.measurementPath = arguments.measurement;
    options.measurementRead.format = arguments.format == "astm"  ? tools::MeasurementFormat::Astm
                                     : arguments.format == "csv" ? tools::MeasurementFormat::Csv
                                                                 : tools::MeasurementFormat::Detect;
    options.measurementRead.column = arguments.column;
    options.lobes.symmetric = arguments.symmetric;
    return {};
}

int UsageError(CLI::App& command, const std::string& problem, std::ostream& err) {
    err << command.get_parent()->get_name() << " " << command.get_name() << ": " << problem
        << "\nRun with --help for more information.\n";
    return ExitUsage;
}

}  // namespace

int RunTabscatter(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"tabscatter: make, import, check and trace the table sets of the tabscatter plug-in.",
                 "tabscatter"};
    // Options are spelt with dashes everywhere: on Windows a path such as /data/tables is a
    // path, not an option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", "tabscatter " TABSCATTER_VERSION);
    app.footer(
        "Example:\n"
        "  tabscatter make-tables sample-tables\n"
        "  tabscatter import my-diffuser diffuser.csv\n"
        "  tabscatter check sample-tables\n"
        "  tabscatter trace sample-tables --incident 12,30 --plot trace.png");

    MakeTablesArguments makeArguments;
    CheckOptions checkOptions;
    TraceArguments traceArguments;
    ImportArguments importArguments;
    AddMakeTables(app, makeArguments);
    AddImport(app, importArguments);
    AddCheck(app, checkOptions);
    AddTrace(app, traceArguments);

    // CLI11 would call an unknown command a missing one.
    const auto isCommand = [&](const char* name) {
        const auto commands = app.get_subcommands([](CLI::App*) { return true; });
        return std::any_of(commands.begin(), commands.end(),
                           [&](const CLI::App* command) { return command->get_name() == name; });
    };
    if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
        err << "tabscatter: " << argv[1]
            << " is no command; the commands are make-tables, import, check and trace\n"
               "Run with --help for more information.\n";
        return ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help is a success; every other parse error is a usage error, whatever CLI11's code.
        return app.exit(error, out, err) == 0 ? ExitSuccess : ExitUsage;
    }

    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    if (CLI::App* command = app.get_subcommand("make-tables"); command->parsed()) {
        MakeTablesOptions options;
        const std::string problem = MakeTablesProblem(makeArguments, options);
        if (!problem.empty()) return UsageError(*command, problem, err);
        return MakeTables(options, out, err);
    }
    if (CLI::App* command = app.get_subcommand("import"); command->parsed()) {
        const ImportArguments& arguments = importArguments;
        if (arguments.directory.empty())
            return UsageError(*command, EmptyDirectoryProblem, err);
        if (command->get_option("--cone")->count() &&
            !(arguments.cone > 0.0 && arguments.cone < tools::ConeLimitDegrees))
            return UsageError(*command, "--cone " + Number(arguments.cone) +
                                            ": the cone must be an angle above 0 and below 56 degrees",
                              err);
        ImportCommandOptions options;
        options.dataDirectory = WithoutTrailingSeparators(arguments.directory);
        options.file = arguments.file;
        options.read.format = arguments.format == "astm"  ? tools::MeasurementFormat::Astm
                              : arguments.format == "csv" ? tools::MeasurementFormat::Csv
                                                          : tools::MeasurementFormat::Detect;
        options.read.column = arguments.column;
        options.import.coneDegrees = arguments.cone;
        options.import.lobes.symmetric = arguments.symmetric;
        options.import.threads = arguments.threads;
        options.force = arguments.force;
        options.tableName = arguments.tableName;
        options.progress = StderrIsTerminal();
        return ImportMeasurement(options, out, err);
    }
    if (CLI::App* command = app.get_subcommand("check"); command->parsed()) {
        if (const std::string problem = PlotProblem(checkOptions.plotPath); !problem.empty())
            return UsageError(*command, problem, err);
        if (!checkOptions.csvPath.empty() && !IsValidTableId(checkOptions.tableId))
            return UsageError(*command,
                              "--table " + std::to_string(checkOptions.tableId) +
                                  ": no such table; the ids are 101-107, 201-207, 301-307, "
                                  "401-407 and 501-507",
                              err);
        checkOptions.dataDirectory = WithoutTrailingSeparators(checkOptions.dataDirectory);
        return CheckTables(checkOptions, out, err);
    }

    CLI::App* command = app.get_subcommand("trace");
    TraceOptions options;
    const std::string problem = TraceProblem(traceArguments, argv0, options);
    if (!problem.empty()) return UsageError(*command, problem, err);
    options.setup.progress = StderrIsTerminal();
    return Trace(options, out, err);
}

int RunTabscatter(const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& err) {
    std::vector<const char*> argv{"tabscatter"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return RunTabscatter(static_cast<int>(argv.size()), argv.data(), out, err);
}

}  // namespace tabscatter::cli
