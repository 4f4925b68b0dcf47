// A tabscatter command as the app sees it: it registers itself on the app, with its options
// and their checks, and hands back what runs once the command line has parsed and passed them.
#pragma once

#include <functional>
#include <ostream>

namespace CLI {
class App;
}

namespace tabscatter::cli {

// Returns the command's exit code: ExitSuccess, or ExitFailure.
using CommandRun = std::function<int(std::ostream& out, std::ostream& err)>;

}  // namespace tabscatter::cli
