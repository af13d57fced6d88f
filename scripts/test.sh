#!/usr/bin/env bash
# All tests: build the release preset and run its test preset, then the
# Debian package's (installed with apt, used, removed), then the R
# package's (built from the same sources, checked with R CMD check), then the
# Windows DLL's (cross-built, run under Wine, compared with the release build),
# then the reliability checks (sanitizers, fuzzers, memcheck).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${TEST_PACKAGES[@]}"
# Tests run side by side, one per core (JOBS=N for another number).
jobs=${JOBS:-$(nproc)}
# The benchmark is built (so that it keeps compiling) but not run here.
cmake --preset release -DORVANDEL_BUILD_TESTS=ON -DORVANDEL_BUILD_BENCH=ON
cmake --build --preset release
ctest --preset release -j "$jobs"
bash scripts/test-debian-package.sh
bash scripts/test-r-package.sh
cmake --preset windows-i686
cmake --build --preset windows-i686
ctest --preset windows-i686 -j "$jobs"
bash scripts/reliability.sh
