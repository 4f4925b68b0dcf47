// Whether this build draws pictures at all: the trace's, the comparison's and the set's.
// A build without cairo (the Windows cross build, say) has none, and says so before a
// command starts rather than after its work.
#pragma once

namespace tabscatter::cli {

bool PicturesAvailable();

}  // namespace tabscatter::cli
