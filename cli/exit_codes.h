// What the tabscatter command returns to the shell.
#pragma once

namespace tabscatter::cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;  // a table set with problems, or a trace that failed
inline constexpr int ExitUsage = 2;    // a command line that does not parse or makes no sense

}  // namespace tabscatter::cli
