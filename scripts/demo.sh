#!/usr/bin/env bash
# The main job, from a measurement to the picture: build, import the sample measurement
# into a table set, check the set with a picture of every table, and trace a million rays
# through the plug-in against the measured BSDF.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target tabscatter tabscatter_cli

measurement=data/sample-diffuser.astm
tables=sample-tables
# --force: a second run replaces the sample set of the first
build/tabscatter import "$tables" "$measurement" --force
echo
build/tabscatter check "$tables" --plot "$tables/set.png"
echo
build/tabscatter trace "$tables" --incident 12,35 --rays 1000000 --threads "$(nproc)" \
  --measurement "$measurement" --plot "$tables/trace.png"
echo
echo "The pictures:"
echo "  $tables/set.png    every table's lobe on the grid of incidences"
echo "  $tables/trace.png  the traced scatter at 12 degrees against the measurement"
