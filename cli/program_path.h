// Where the running program lies, to find the plug-in built beside it.
#pragma once

#include <string>

namespace tabscatter::cli {

// The program's own file, as the system knows it; `argv0` when the system does not tell.
std::string ProgramPath(const char* argv0);

// The plug-in the command traces by default: the one beside the program, as built, or,
// installed, the one in the library folder beside the program's folder.
std::string DefaultPluginPath(const char* argv0);

}  // namespace tabscatter::cli
