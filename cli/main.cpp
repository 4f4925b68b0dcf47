// The tabscatter command: make, check and trace table sets of the scatter plug-in.
#include <iostream>

#include "tabscatter_app.h"

int main(int argc, char** argv) {
    return tabscatter::cli::RunTabscatter(argc, argv, std::cout, std::cerr);
}
