// What the Linux and the Windows builds of the plug-in are compared on: a table set that
// both sides build the same way, and a file of rays with the result the Linux build gave
// each of them.
#pragma once

#include <cstdint>
#include <string>

#include "scatter_table.h"
#include "standin_host.h"

namespace tabscatter::crossplatform {

// Table `id` of the comparison set. Its polar quantiles are curved and its azimuths uneven,
// both differently from table to table, so that a ray's result depends on the table it
// drew, on the interpolation along both axes and on the row of its polar angle.
tools::ScatterTable ComparisonTable(int id);

// One ray and what the Linux build's scatter call made of it.
struct ReferenceRay {
    standin::Ray ray;
    std::int32_t status = 0;
    double l = 0.0, m = 0.0, n = 0.0;  // elements 4..6 after the call
};

// One line of the reference file. Doubles travel as the hexadecimal digits of their bits,
// so that both sides read back exactly what was written, whatever their runtime's strtod.
std::string FormatReferenceRay(const ReferenceRay& reference);
bool ParseReferenceRay(const std::string& line, ReferenceRay& reference);

}  // namespace tabscatter::crossplatform
