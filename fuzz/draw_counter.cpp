#include "draw_counter.h"

namespace tabscatter::fuzz {

namespace {
DrawCounts counts{};
}

void ResetDrawCounts() { counts = {}; }
DrawCounts CurrentDrawCounts() { return counts; }

}  // namespace tabscatter::fuzz

// The linker sends the plug-in's calls of tabscatter::UniformDraw() and
// tabscatter::NonZeroDraw() here and the __real_ names to the originals. NonZeroDraw's own
// repeats stay inside its object and are not counted: over the generator's whole cycle of
// 2^32 states no more than two zero results come in a row.
extern "C" double __real__ZN10tabscatter11UniformDrawEv();
extern "C" double __real__ZN10tabscatter11NonZeroDrawEv();

extern "C" double __wrap__ZN10tabscatter11UniformDrawEv() {
    ++tabscatter::fuzz::counts.uniform;
    return __real__ZN10tabscatter11UniformDrawEv();
}

extern "C" double __wrap__ZN10tabscatter11NonZeroDrawEv() {
    ++tabscatter::fuzz::counts.nonZero;
    return __real__ZN10tabscatter11NonZeroDrawEv();
}
