// Where the running program lies, to find the plug-in built beside it; and the private
// copies of the plug-in that runs killed outright left behind.
#pragma once

#include <string>

namespace tabscatter::cli {

// The program's own file, as the system knows it; `argv0` when the system does not tell.
std::string ProgramPath(const char* argv0);

// The plug-in the command traces by default: the one beside the program, as built, or,
// installed, the one in the library folder beside the program's folder.
std::string DefaultPluginPath(const char* argv0);

// Removes the private copies of the plug-in (tabscatter-<pid>-<n>.so, or .dll) in `folder`
// whose run has ended: a run killed outright (SIGKILL, a closed terminal on Windows) could
// not remove its own. A live run's copy is never touched. Returns how many it removed.
int RemoveCopiesOfEndedRuns(const std::string& folder);

}  // namespace tabscatter::cli
