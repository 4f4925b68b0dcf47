// Where the running program lies, to find the plug-in built beside it.
#pragma once

#include <string>

namespace tabscatter::cli {

// The program's own file, as the system knows it; `argv0` when the system does not tell.
std::string ProgramPath(const char* argv0);

}  // namespace tabscatter::cli
