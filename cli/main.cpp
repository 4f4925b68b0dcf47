// The tabscatter command: make, check and trace table sets of the scatter plug-in.
#include <iostream>

#include "interrupt_cleanup.h"
#include "tabscatter_app.h"

int main(int argc, char** argv) {
    // Ctrl-C leaves no half-written set and no copy of the plug-in behind.
    tabscatter::tools::RemoveTemporariesOnInterrupt();
    return tabscatter::cli::RunTabscatter(argc, argv, std::cout, std::cerr);
}
