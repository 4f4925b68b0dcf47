// How many draws the plug-in made: every call of UniformDraw and NonZeroDraw from the
// plug-in's other objects passes through here (see the linker's --wrap in CMakeLists.txt).
#pragma once

namespace tabscatter::fuzz {

struct DrawCounts {
    long uniform;  // UniformDraw calls: two per sampling attempt at most
    long nonZero;  // NonZeroDraw calls: the two table-choice draws
};

void ResetDrawCounts();
DrawCounts CurrentDrawCounts();

}  // namespace tabscatter::fuzz
