// The tabscatter command: make, check and trace table sets of the scatter plug-in.
#include <iostream>

#include "interrupt_cleanup.h"
#include "tabscatter_app.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The command writes UTF-8 (the degree sign of its grids); a console left in its OEM
    // code page would garble it.
    SetConsoleOutputCP(CP_UTF8);
#endif
    // Ctrl-C leaves no half-written set and no copy of the plug-in behind.
    tabscatter::tools::RemoveTemporariesOnInterrupt();
    return tabscatter::cli::RunTabscatter(argc, argv, std::cout, std::cerr);
}
