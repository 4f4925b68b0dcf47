#!/usr/bin/env bash
# The main job: build, write a sample table set, check it, and trace a million rays
# through the plug-in with a picture of where they went.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target tabscatter tabscatter_cli

tables=sample-tables
# --force: a second run replaces the sample set of the first
build/tabscatter make-tables "$tables" --model gaussian --force
build/tabscatter check "$tables"
build/tabscatter trace "$tables" --incident 12,35 --rays 1000000 --threads "$(nproc)" \
  --plot "$tables/trace.png"
echo
echo "The picture of this trace is $tables/trace.png"
