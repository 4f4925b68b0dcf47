#include "make_tables_command.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "command_options.h"
#include "exit_codes.h"
#include "number_text.h"
#include "scatter_table.h"
#include "table_from_model.h"
#include "write_target.h"

namespace tabscatter::cli {

namespace {

// The share of a gaussian lobe a cone may cut off before the user hears of it.
constexpr double MaxShareLost = 0.01;

struct MakeTablesArguments {
    std::string directory;
    std::string tableName = DefaultTableName;
    std::string model = "gaussian";
    double cone = 0.0, width = 0.0, b = 0.0, g = 0.0;
    int threads = DefaultThreads();
    bool force = false;
    CLI::Option *coneOption, *widthOption, *bOption, *gOption;
};

// The values CLI11 cannot judge alone. Returns an empty string when they are fine.
std::string MakeTablesProblem(const MakeTablesArguments& arguments, MakeTablesOptions& options) {
    tools::ScatterModelKind kind;
    tools::ModelKindFromName(arguments.model, kind);
    if (arguments.directory.empty()) return EmptyDirectoryProblem(arguments.tableName);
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
                return "--width " + tools::Number(model.widthDegrees) +
                       ": too wide for the tables, which hold scatter angles below 56 degrees: "
                       "the cone would stop at " + tools::Number(model.coneDegrees) +
                       " degrees and cut off " + share + " of the lobe. Give a width of at most " +
                       widest + " degrees, or --cone to write the lobe cut off";
            }
            options.warning = "--cone " + tools::Number(model.coneDegrees) + " cuts off " + share +
                              " of the gaussian lobe of width " +
                              tools::Number(model.widthDegrees) +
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

}  // namespace

CommandRun AddMakeTablesCommand(CLI::App& app) {
    const auto arguments = std::make_shared<MakeTablesArguments>();
    const auto options = std::make_shared<MakeTablesOptions>();
    CLI::App* command = app.add_subcommand(
        "make-tables",
        "Write a complete set of 35 tables from a scatter model below DIR. Every model scatters "
        "about the incident direction with a lobe defined over direction-cosine space, kept "
        "within a cone.");
    command->add_option("DIR", arguments->directory, "Folder to write the tables below")
        ->required();
    AddTableName(*command, arguments->tableName);
    command->add_option("--model", arguments->model, "gaussian, lambertian or abg")
        ->check(CLI::IsMember({"gaussian", "lambertian", "abg"}))
        ->capture_default_str();
    arguments->coneOption = command->add_option(
        "--cone", arguments->cone,
        "Widest scatter angle about the incident direction, degrees, below 56 "
        "(default: gaussian 4 x width, at most 55; lambertian 30; abg 40)")
        ->type_name("DEG");
    arguments->widthOption = command->add_option(
        "--width", arguments->width,
        "gaussian: standard deviation of the lobe at normal incidence, degrees (default 5)")
        ->type_name("DEG");
    arguments->bOption = command->add_option(
        "--b", arguments->b, "abg: B of BSDF = A / (B + |beta - beta0|^g) (default 0.001)")
        ->type_name("B");
    arguments->gOption =
        command->add_option("--g", arguments->g, "abg: g, 0 to 10 (default 2)")->type_name("G");
    AddWriteOptions(*command, arguments->threads, arguments->force);
    command->footer(
        "A set already below DIR is never replaced without --force; a run that fails or is "
        "stopped leaves DIR as it was.\n\n"
        "Examples:\n"
        "  tabscatter make-tables glossy --width 2\n"
        "  tabscatter make-tables glossy --width 2 --cone 8 --force\n"
        "  tabscatter make-tables matte --model lambertian --cone 45\n"
        "  tabscatter make-tables polished --model abg --b 1e-5 --g 2.5");
    AddChecks(*command, [arguments, options] { return MakeTablesProblem(*arguments, *options); });
    return [options](std::ostream& out, std::ostream& err) {
        return MakeTables(*options, out, err);
    };
}

int MakeTables(const MakeTablesOptions& options, std::ostream& out, std::ostream& err) {
    if (!MayWriteTableSet(options.dataDirectory, options.force, "make-tables", err,
                          options.tableName))
        return ExitFailure;
    if (!options.warning.empty()) err << "make-tables: warning: " << options.warning << "\n";

    const std::vector<tools::ScatterTable> tables =
        tools::ModelTableSet(options.model, options.threads);
    // Checked before anything is written: a table the plug-in would draw wrongly from is
    // never written, and a set already there stays as it was.
    std::string error;
    tools::WriteSetOptions writeOptions;
    writeOptions.tableName = options.tableName;
    if (!tools::WriteTableSet(options.dataDirectory,
                              [&](int id) { return tables[TableIndexForId(id)]; }, writeOptions,
                              error)) {
        err << "make-tables: " << tools::DescribeModel(options.model) << ": " << error << "\n";
        return ExitFailure;
    }
    out << "Wrote " << TableCount << " tables of the " << tools::DescribeModel(options.model)
        << " model below " << (options.dataDirectory.empty() ? "/" : options.dataDirectory)
        << "\n";
    return ExitSuccess;
}

}  // namespace tabscatter::cli
