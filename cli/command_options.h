// What the commands share on the command line: the options of the commands that write a
// set, the table name, the checks of a folder and a picture's name, the measurement formats
// by name, and the one way every command refuses a command line.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include "measurement.h"

namespace tabscatter::cli {

// One thread per core the system reports, at least one.
int DefaultThreads();

// The plug-in appends its own separator, so one typed at the end of DIR would be doubled.
std::string WithoutTrailingSeparators(std::string directory);

// --table-name: the table sets of plug-ins built with another TABSCATTER_TABLE_NAME.
void AddTableName(CLI::App& command, std::string& tableName);

// --threads, 1 to 1024, with what the threads do.
void AddThreads(CLI::App& command, int& threads, const std::string& description);

// What every command that writes a table set takes: its threads and its --force.
void AddWriteOptions(CLI::App& command, int& threads, bool& force);

// Every check of a command's values, run once the whole command line has parsed (so that
// values that go together are judged together, and help is help whatever else is typed).
// A problem it returns refuses the command line as "tabscatter <command>: <problem>", exit
// ExitUsage; an empty one lets the command run.
void AddChecks(CLI::App& command, std::function<std::string()> checks);

// An option that takes `count` numbers as one argument, "A,B" or "A,B,C", split on the commas
// here: one argument, so that a DIR typed after it stays DIR.
CLI::Option* AddNumbers(CLI::App& command, const std::string& name, std::vector<double>& values,
                        std::size_t count, const std::string& description,
                        const std::string& typeName);

// The first option typed after the command ("--name", or "-name") that neither it nor the
// program takes, with the closest of the command's own by edit distance; empty when every
// option typed is known.
std::string UnknownOptionProblem(const CLI::App& command, const std::vector<std::string>& typed);

// An empty DIR would put the tables at the root of the file system.
std::string EmptyDirectoryProblem(const std::string& tableName);

// --plot FILE.png. A build that draws no pictures keeps the option, to say so when it is
// given, but leaves it out of the help.
void AddPlot(CLI::App& command, std::string& plot, const std::string& description);

// Empty when `plot` names no picture or a PNG file this build can draw.
std::string PlotProblem(const std::string& plot);

// Why `path` cannot be written, found before a long run rather than after it; empty when it
// can. A file that was not there is not left behind.
std::string CannotWrite(const std::string& path);

// The names --format takes, "detect" (from the content) first where `withDetect` is set.
std::vector<std::string> FormatNames(bool withDetect);

// The format of one of those names; Detect for an empty one.
tools::MeasurementFormat FormatNamed(const std::string& name);

}  // namespace tabscatter::cli
