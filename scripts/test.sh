#!/usr/bin/env bash
# All tests: build the release preset and run its test preset, then the
# reliability checks (sanitizers, fuzzers, memcheck).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${TEST_PACKAGES[@]}"
cmake --preset release -DORVANDEL_BUILD_TESTS=ON
cmake --build --preset release
ctest --preset release
bash scripts/reliability.sh
