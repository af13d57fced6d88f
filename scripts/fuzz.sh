#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset), replays each committed corpus
# and then fuzzes each harness for FUZZ_SECONDS (default 20) from it. Fails
# on any finding; the input that found it is kept under build/fuzz-findings/
# and belongs, once understood, as a case in the tests' tables.
# Usage: scripts/fuzz.sh [harness...]   (names as in fuzz/corpus/, default all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

findings=build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"
if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(ls fuzz/corpus)
fi

status=0
for name in "${names[@]}"; do
  harness=$(find build/fuzz -type f -name "${name}_fuzz" | head -n 1)
  if [ -z "$harness" ]; then
    echo "fuzz: no harness ${name}_fuzz" >&2
    status=1
    continue
  fi
  # New inputs go to a scratch directory; the committed corpus stays as it is.
  scratch=$(mktemp -d)
  log="$findings/$name.log"
  if "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/$name-" \
       "$scratch" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -m1 -o -E '^Done [0-9]+ runs' "$log"), no finding"
  else
    echo "fuzz $name: FINDING (log $log)" >&2
    grep -E -A 30 'ERROR|runtime error|\[(scalar|sse2|avx2|exported)\]' "$log" | head -60 >&2 || tail -40 "$log" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
