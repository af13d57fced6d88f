#!/usr/bin/env bash
# The new sweep against the entries it replaced, in one run: builds the
# threaded library of a baseline revision (default 737c51c, main before the
# plan became the library's one way in) into build/baseline-REV from `git
# archive`, builds this tree's bench preset, and runs
# bench/sweep_side_by_side.cpp on both (a table for docs/performance.md).
# Usage: bench/sweep_side_by_side.sh [REVISION] [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-737c51c}
shift || true
base=build/baseline-$rev
if [ ! -f "$base/build/release/src/liborvandel_parallel.so" ]; then
  rm -rf "$base"
  mkdir -p "$base"
  git archive "$rev" | tar -x -C "$base"
  (cd "$base" && cmake --preset release -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BUILD_BENCH=OFF \
     -DORVANDEL_BUILD_HOSTS=OFF -DORVANDEL_BUILD_EXAMPLES=OFF >/dev/null &&
   cmake --build --preset release -j6 >/dev/null)
fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j6 --target orvandel_sweep_side_by_side >/dev/null
exec build/bench/bench/orvandel_sweep_side_by_side "$PWD/$base/build/release/src" "$@"
