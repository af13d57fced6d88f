#!/usr/bin/env bash
# The R package: builds its tarball, installs it into a temporary library,
# checks that its shared object exports the library's four routines and the
# threaded library's entries, runs its
# tests (against the command-line tool of the release build, when there is
# one) and `R CMD check --no-manual` on the tarball, which must show no ERROR
# and no WARNING. Logs are kept in build/r/; a failure prints the log's tail.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" binutils "${R_PACKAGES[@]}"
root=$PWD
out=$root/build/r
version=$(head -n 1 VERSION)
tarball=$out/orvandel_$version.tar.gz

step() { printf 'R package: %s\n' "$1"; }
fail() {
  echo "R package: FAILED: $1 (log: $2)" >&2
  tail -n 40 "$2" >&2
  exit 1
}

step "building $(basename "$tarball")"
bash scripts/build-r-package.sh >/dev/null

library=$(mktemp -d)
trap 'rm -rf "$library"' EXIT
step "installing into a temporary library"
R CMD INSTALL --no-test-load -l "$library" "$tarball" >"$out/install.log" 2>&1 ||
  fail "R CMD INSTALL" "$out/install.log"

step "installing from the repository (R CMD INSTALL hosts/r)"
from_repository=$(mktemp -d)
trap 'rm -rf "$library" "$from_repository"; (cd "$root/hosts/r" && ./cleanup)' EXIT
R CMD INSTALL --no-test-load --clean -l "$from_repository" hosts/r >"$out/install-repository.log" 2>&1 ||
  fail "R CMD INSTALL hosts/r" "$out/install-repository.log"
R_LIBS="$from_repository" Rscript -e 'stopifnot(orvandel::dominance(c(1, 2), c(3, 4)) == 1,
  packageVersion("orvandel") == readLines("VERSION", n = 1))' >>"$out/install-repository.log" 2>&1 ||
  fail "the package installed from the repository" "$out/install-repository.log"

# Exactly the library's four routines, the threaded library's entries and
# R's entry point; the standard library's template instances that the
# threaded code makes (weak, in namespace std) are left aside.
shared_object=$library/orvandel/libs/orvandel.so
exports=$(nm -D --defined-only "$shared_object" | awk '$2 == "T" || ($2 == "W" && $3 !~ /^_ZN?St/) {print $3}' |
  LC_ALL=C sort | tr '\n' ' ')
expected="R_init_orvandel _Z5GDM_aiiiPdii fng2 fng3 fngdm $(sed -n 's/^ *\(orvandel_[a-z_]*\);$/\1/p' \
  src/parallel/orvandel_parallel.map | LC_ALL=C sort | tr '\n' ' ')"
[ "$exports" = "$expected" ] ||
  { echo "R package: FAILED: $shared_object exports: $exports(expected: $expected)" >&2; exit 1; }

cli=$root/build/release/hosts/cli/orvandel
if [ -x "$cli" ]; then
  export ORVANDEL_CLI=$cli
else
  step "no $cli: the comparison with the tool is skipped"
fi

step "tests"
(cd hosts/r/tests && R_LIBS="$library" Rscript -e \
  'testthat::test_dir("testthat", package = "orvandel", load_package = "installed",
                      reporter = testthat::SummaryReporter$new(show_praise = FALSE), stop_on_failure = TRUE)') \
  >"$out/tests.log" 2>&1 || fail "tests" "$out/tests.log"
grep -E '^[a-z-]+: ' "$out/tests.log" | sed 's/^/  /'

# The documents' R sessions that load the package (ctest runs the rest of
# their examples, and skips these).
release=$root/build/release
if [ -x "$cli" ] && [ -f "$release/src/liborvandel_parallel.so" ]; then
  step "the documents' examples with the package installed"
  ORVANDEL_R_LIBRARY="$library" ORVANDEL_CLI="$cli" ORVANDEL_BUILD_DIR="$release" \
    ORVANDEL_LIBRARY="$release/src/liborvandel.so" \
    ORVANDEL_PARALLEL_LIBRARY="$release/src/liborvandel_parallel.so" \
    PYTHONPATH="$root/hosts/python" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/tests/docs" >"$out/docs.log" 2>&1 ||
    fail "the documents' examples" "$out/docs.log"
else
  step "no release build: the documents' R sessions are skipped"
fi

step "R CMD check --no-manual"
check_dir=$out/check
rm -rf "$check_dir"
mkdir -p "$check_dir"
# The check looks its dependencies up in a repository: an empty local one,
# so that it needs no network (the dependencies are Debian's).
repository=$check_dir/empty-repository
mkdir -p "$repository/src/contrib"
: >"$repository/src/contrib/PACKAGES"
profile=$check_dir/repository.R
echo "options(repos = c(CRAN = 'file://$repository'))" >"$profile"
(cd "$check_dir" && R_PROFILE="$profile" _R_CHECK_FORCE_SUGGESTS_=true \
  R CMD check --no-manual "$tarball") >"$out/check.log" 2>&1 ||
  fail "R CMD check" "$out/check.log"
# R CMD check exits 0 on a WARNING: its status line tells.
status=$(grep -E '^Status: ' "$out/check.log" | tail -n 1)
if [ -z "$status" ] || grep -Eq 'ERROR|WARNING' <<<"$status"; then
  grep -E '\.\.\. (ERROR|WARNING)$' "$out/check.log" >&2 || true
  fail "R CMD check: ${status:-no status line}" "$out/check.log"
fi
echo "  $status"
grep -E '\.\.\. NOTE$' "$out/check.log" | sed 's/^/  /' || true
