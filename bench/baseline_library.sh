#!/usr/bin/env bash
# Sourced by the side-by-side scripts: baseline_library REV builds the
# libraries of revision REV (from `git archive`, into build/baseline-REV,
# once) and prints the folder that holds them.
baseline_library() {
  local base=build/baseline-$1
  if [ ! -f "$base/build/release/src/liborvandel_parallel.so" ]; then
    rm -rf "$base"
    mkdir -p "$base"
    git archive "$1" | tar -x -C "$base"
    (cd "$base" && cmake --preset release -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BUILD_BENCH=OFF \
       -DORVANDEL_BUILD_HOSTS=OFF -DORVANDEL_BUILD_EXAMPLES=OFF >/dev/null &&
     cmake --build --preset release -j6 >/dev/null)
  fi
  echo "$PWD/$base/build/release/src"
}
