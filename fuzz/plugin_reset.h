// Returns the plug-in linked into a fuzzer to the state of a freshly loaded module: no
// tables loaded, the store zero. Only the fuzzers link
// this; the shipped library has no way back to "not loaded".
#pragma once

namespace tabscatter::fuzz {

void ResetPluginState();

}  // namespace tabscatter::fuzz
