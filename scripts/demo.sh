#!/usr/bin/env bash
# Main job: build the release preset and run the command-line tool's demo
# on its built-in sample table.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
cmake --preset release -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release
./build/release/hosts/cli/orvandel demo
