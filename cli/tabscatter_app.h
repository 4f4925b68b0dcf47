// The tabscatter command line: its subcommands, their options and the exit codes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tabscatter::cli {

// Parses the command line and runs the subcommand it names. Returns ExitSuccess,
// ExitFailure (a set with problems, a failed trace) or ExitUsage (a command line that does
// not parse, or values out of range).
int RunTabscatter(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The same, with the arguments after the program's name.
int RunTabscatter(const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& err);

}  // namespace tabscatter::cli
