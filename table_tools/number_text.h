// Numbers in messages and reports: the shortest form of `significantDigits` significant
// digits, as printf's %g writes it.
#pragma once

#include <cstdio>
#include <string>

namespace tabscatter::tools {

inline std::string Number(double value, int significantDigits = 6) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", significantDigits, value);
    return text;
}

}  // namespace tabscatter::tools
