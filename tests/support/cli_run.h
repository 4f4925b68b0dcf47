// Runs the tabscatter command in-process, as its main() would, and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tabscatter_app.h"

namespace tabscatter::testing {

struct CommandRun {
    int status;
    std::string out, err;
};

inline CommandRun Tabscatter(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = cli::RunTabscatter(arguments, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace tabscatter::testing
