#!/usr/bin/env bash
# Reliability checks: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the multi-thread tests under ThreadSanitizer,
# each libFuzzer harness for a bounded time, and valgrind memcheck over the
# dlopen host test.
# Usage: scripts/reliability.sh [asan] [tsan] [fuzz] [memcheck]   (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${RELIABILITY_PACKAGES[@]}"
jobs=${JOBS:-$(nproc)}

# Each instruction set this processor has must appear among a run's tests.
require_variants() {
  local preset=$1 listing
  listing=$(ctest --preset "$preset" -N)
  for isa in $(grep -o 'X([a-z0-9_]*' src/kernels/isa_list.h | cut -c3-); do
    if grep -qw "$isa" /proc/cpuinfo && ! grep -q "/$isa" <<<"$listing"; then
      echo "$preset: no test runs the $isa kernels" >&2
      return 1
    fi
  done
}

asan() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  require_variants asan
  ctest --preset asan -j "$jobs"
}

tsan() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  require_variants tsan
  # ThreadSanitizer needs a fixed address-space layout on kernels that
  # randomise mmap more widely than it expects.
  local fixed_layout=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
  "${fixed_layout[@]}" ctest --preset tsan -j "$jobs"
}

fuzz() {
  bash scripts/fuzz.sh
}

memcheck() {
  cmake --preset release -DORVANDEL_BUILD_TESTS=ON >/dev/null
  cmake --build --preset release -j "$jobs" --target orvandel_host_tests orvandel
  valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --track-origins=yes --keep-debuginfo=yes -q \
    build/release/tests/orvandel_host_tests
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan fuzz memcheck)
for step in "${steps[@]}"; do
  case "$step" in
    asan | tsan | fuzz | memcheck)
      echo "== reliability: $step"
      started=$SECONDS
      "$step"
      echo "== reliability: $step passed in $((SECONDS - started)) s" ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done
echo "== reliability: all passed"
