#!/usr/bin/env bash
# Builds the libraries of a baseline revision (default: the commit before the
# one engine, 733bbde) into build/baseline-REV from `git archive`, builds this
# tree's bench preset, and runs bench/engine_side_by_side.cpp on both.
# Usage: bench/side_by_side.sh [REVISION] [benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-733bbde}
shift || true
source bench/baseline_library.sh
libraries=$(baseline_library "$rev")
cmake --preset bench >/dev/null
cmake --build --preset bench -j6 --target orvandel_side_by_side >/dev/null
exec build/bench/bench/orvandel_side_by_side "$libraries" "$@"
