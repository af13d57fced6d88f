#!/usr/bin/env bash
# Builds the libraries of a baseline revision (default: the commit before the
# one engine, 733bbde) into build/baseline-REV from `git archive`, builds this
# tree's bench preset, and runs bench/engine_side_by_side.cpp on both.
# Usage: bench/side_by_side.sh [REVISION] [benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-733bbde}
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
cmake --build --preset bench -j6 --target orvandel_side_by_side >/dev/null
exec build/bench/bench/orvandel_side_by_side "$PWD/$base/build/release/src" "$@"
