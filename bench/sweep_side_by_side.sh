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
source bench/baseline_library.sh
libraries=$(baseline_library "$rev")
cmake --preset bench >/dev/null
cmake --build --preset bench -j6 --target orvandel_sweep_side_by_side >/dev/null
exec build/bench/bench/orvandel_sweep_side_by_side "$libraries" "$@"
